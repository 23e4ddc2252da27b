#pragma once

#include <string>
#include <string_view>

#include "support/c_notation.hpp"
#include "support/text.hpp"

namespace dm::cli {

// A text of the window (GBK, possibly several lines with runs of spaces) as
// one line of UTF-8 for standard error: lines trimmed, joined by a space.
std::string oneLine(TextView gbk);

// Bytes as they went over the line, for the trace and for messages.
using dm::escaped;

// UTF-8 for a terminal: control characters escaped as \xNN, the rest kept.
std::string withControlsEscaped(std::string_view utf8);

// "COM5", "com5" or "5" → 5; 0 when the text names no port.
int portNumberOf(std::string_view text);
std::string portName(int comNumber);

}  // namespace dm::cli
