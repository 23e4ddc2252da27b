#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "language/terminal_text.hpp"
#include "support/c_notation.hpp"
#include "support/text.hpp"

namespace dm::cli {

// Bytes as they went over the line, for the trace and for messages; UTF-8
// for a terminal, its control characters escaped.
using dm::escaped;

// A person's text (a key, a value) as a message quotes it: control
// characters escaped, and cut after `limit` characters with "…", so that no
// input, however long, makes a long message.
std::string shortened(std::string_view utf8, std::size_t limit = 40);

// "COM5", "com5" or "5" → 5; none for "", "COM0", "COM01", "+5", " 5" or a
// number beyond int32_t.
[[nodiscard]] std::optional<std::int32_t> portNumberOf(std::string_view text);
std::string portName(int comNumber);

}  // namespace dm::cli
