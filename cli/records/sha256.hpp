#pragma once

#include <string>
#include <string_view>

namespace dm::records {

// The SHA-256 of the bytes, as 64 lower-case hexadecimal digits: what a
// record names the profile by, so that a changed file is told from the one
// that configured an instrument. Neither SQLite nor libpq offers it, and the
// Windows build has no crypto library to take it from.
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

}  // namespace dm::records
