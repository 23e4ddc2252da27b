#pragma once

#include <string>
#include <string_view>

namespace dm {

// Bytes as a C string literal's body, for logs and traces a person reads:
// "+++@@@AAA=?\r\n"; quotes and backslashes escaped, other bytes outside
// printable ASCII as \xNN.
[[nodiscard]] std::string escaped(std::string_view bytes);

}  // namespace dm
