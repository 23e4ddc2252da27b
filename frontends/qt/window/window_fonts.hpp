#pragma once

#include <QFont>

#include "support/text.hpp"

namespace dm::qt {

// The window's face at a pixel height, normal weight, no italic, underline or
// strike-out. Where the face is not installed, the listed CJK faces stand in
// (scripts/install-deps.sh installs WenQuanYi Micro Hei).
QFont windowFont(TextView gbkFace, int pixelHeight);

}  // namespace dm::qt
