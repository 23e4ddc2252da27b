#pragma once

#include <string>
#include <string_view>

namespace dm::cli {

// UTF-8 in the code page of the console the program writes to (the ANSI
// code page when there is none); characters it lacks become '?'.
std::string inConsoleCodePage(std::string_view utf8);

}  // namespace dm::cli
