#pragma once

// The window's texts are GBK, as the core keeps them; Qt shows UTF-16.

#include <QString>

#include "support/gbk.hpp"
#include "support/text.hpp"

namespace dm::qt {

inline QString fromGbk(TextView gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

}  // namespace dm::qt
