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

// The text with every control character escaped as \xNN, byte by byte: C0
// and DEL, the C1 controls U+0080-U+009F (CSI as U+009B starts a sequence
// on many terminals), and every byte that is no UTF-8 (a raw 0x9B is CSI to
// a terminal that reads 8-bit text). What a device, a link or an instrument
// names can then neither break a line nor send a sequence.
[[nodiscard]] std::string withControlsEscaped(std::string_view text);

// Blanks added to fill `columns`: after the text (left-aligned), or before.
[[nodiscard]] std::string paddedTo(std::string_view utf8, std::size_t columns);
[[nodiscard]] std::string rightAlignedTo(std::string_view utf8, std::size_t columns);

}  // namespace dm::cli
