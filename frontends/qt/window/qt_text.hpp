#pragma once

#include <QString>

#include "support/text.hpp"

namespace dm::qt {

// The core's GBK texts as Qt holds them, through the core's one converter.
[[nodiscard]] QString fromGbk(TextView gbk);
[[nodiscard]] Text toGbk(const QString& text);

}  // namespace dm::qt
