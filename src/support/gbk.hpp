#pragma once

#include <string>
#include <string_view>

namespace dm {

// Conversions between the core's GBK texts and the UTF-8 that front ends and
// logs use. Both go through the platform's own converter. A sequence that has
// no counterpart is replaced by '?' so that nothing else is lost.
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

}  // namespace dm
