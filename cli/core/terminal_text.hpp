#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dm::cli {

// How many columns a terminal gives a UTF-8 text: two for the wide
// characters of Chinese, Japanese and Korean (and the full-width forms), none
// for combining marks, one for anything else, a byte that is no UTF-8 too.
[[nodiscard]] std::size_t displayWidth(std::string_view utf8);

// The text cut to `columns` (whole characters, "..." where it was cut),
// every control character shown as a blank and a byte that is no UTF-8 as
// "?", so that it stays on its line and carries no sequence of its own to the
// terminal.
[[nodiscard]] std::string fittedTo(std::string_view utf8, std::size_t columns);

// Blanks added to fill `columns`: after the text (left-aligned), or before.
[[nodiscard]] std::string paddedTo(std::string_view utf8, std::size_t columns);
[[nodiscard]] std::string rightAlignedTo(std::string_view utf8, std::size_t columns);

}  // namespace dm::cli
