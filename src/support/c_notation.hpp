#pragma once

#include <string>
#include <string_view>

namespace dm {

// Bytes as a C string literal's body, for logs and traces a person reads:
// "+++@@@AAA=?\r\n"; quotes and backslashes escaped, other bytes outside
// printable ASCII as \xNN.
[[nodiscard]] std::string escaped(std::string_view bytes);

// UTF-8 for a terminal: control characters (below 0x20, and 0x7f) as \xNN,
// everything else kept as it is.
[[nodiscard]] std::string withControlsEscaped(std::string_view utf8);

}  // namespace dm
