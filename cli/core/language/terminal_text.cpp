/*
 * Measures, cuts, pads and escapes UTF-8 text for a terminal. The functions that scan text step
 * through it with characterAt, which takes at least one byte from text that is not empty, so their
 * loops end on malformed input too. Measuring and cutting count a control character or a malformed
 * byte as one column, which keeps a width computed beforehand equal to what the cut text takes up.
 */
#include "language/terminal_text.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace dm::cli {

namespace {

// For a malformed byte, `code` holds the raw byte and `valid` is false, so `code` is a Unicode
// character only when `valid` is true.
struct Character {
    char32_t code = 0;
    std::size_t length = 1;  // bytes
    bool valid = false;
};

// One character at the start of `text` (not empty); a byte that starts no
// well-formed sequence is a character of its own.
Character characterAt(std::string_view text) {
    // The lead byte gives the length and the first bits, and each following byte adds six more.
    // For "中" (E4 B8 AD) the code goes from 0x4 to 0x138 to 0x4E2D, with length 3.
    const auto lead = static_cast<unsigned char>(text[0]);
    Character invalid{lead, 1, false};
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return invalid;
    }
    // Without this check, a sequence cut off at the end of the text would be read past its end.
    if (text.size() < length) {
        return invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return invalid;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length, true};
}

// East Asian wide and full-width ranges, as terminals draw them.
constexpr std::array<std::pair<char32_t, char32_t>, 12> wideRanges{{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x20000, 0x3FFFD},
}};

// Control characters are not treated here, so callers test isControl first. Both ends of a range
// count as inside it: 0x4E2D lies in 0x4E00 to 0x9FFF and takes two columns.
std::size_t columnsOf(const Character& character) {
    if (!character.valid) {
        return 1;
    }
    const char32_t code = character.code;
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F)) {
        return 0;
    }
    for (const auto& [first, last] : wideRanges) {
        if (code >= first && code <= last) {
            return 2;
        }
    }
    return 1;
}

// The test of `valid` matters: a lone byte 0x9B has the same `code` as the real control character
// U+009B (C2 9B), but is malformed and not a control character.
bool isControl(const Character& character) {
    return character.valid &&
           (character.code < 0x20 || (character.code >= 0x7F && character.code < 0xA0));
}

}  // namespace

std::string withControlsEscaped(std::string_view text) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const Character character = characterAt(text);
        const std::string_view bytes = text.substr(0, character.length);
        if (isControl(character) || !character.valid) {
            for (const char c : bytes) {
                // Where char is signed, bytes from 0x80 up are negative, and shifting them would
                // give a wrong index into the digits.
                const auto byte = static_cast<unsigned char>(c);
                shown += "\\x";
                shown += digits[byte >> 4];
                shown += digits[byte & 0x0f];
            }
        } else {
            shown.append(bytes);
        }
        text.remove_prefix(character.length);
    }
    return shown;
}

std::size_t displayWidth(std::string_view utf8) {
    std::size_t width = 0;
    while (!utf8.empty()) {
        const Character character = characterAt(utf8);
        width += isControl(character) ? 1 : columnsOf(character);
        utf8.remove_prefix(character.length);
    }
    return width;
}

std::string fittedTo(std::string_view utf8, std::size_t columns) {
    constexpr std::string_view cut = "...";
    const bool fits = displayWidth(utf8) <= columns;
    // Room for the dots is set aside before copying: "中文字" is 6 columns wide, so for 5 columns the
    // room is 2 and the result is "中...". For 3 columns or fewer the room is 0 and only dots
    // remain, cut to fit.
    const std::size_t room = fits ? columns : (columns > cut.size() ? columns - cut.size() : 0);
    std::string fitted;
    std::size_t width = 0;
    while (!utf8.empty()) {
        const Character character = characterAt(utf8);
        const std::size_t wide = isControl(character) ? 1 : columnsOf(character);
        // A wide character that would straddle the edge is left out whole, so the result can be a
        // column short of the target.
        if (width + wide > room) {
            break;
        }
        if (isControl(character) || !character.valid) {
            fitted.push_back(isControl(character) ? ' ' : '?');
        } else {
            fitted.append(utf8.substr(0, character.length));
        }
        width += wide;
        utf8.remove_prefix(character.length);
    }
    if (!fits) {
        fitted.append(cut.substr(0, std::min(cut.size(), columns)));
    }
    return fitted;
}

std::string paddedTo(std::string_view utf8, std::size_t columns) {
    const std::size_t width = displayWidth(utf8);
    // Comparing before subtracting keeps the unsigned difference from wrapping; a text that is
    // already too wide comes back uncut.
    return std::string(utf8) + std::string(width < columns ? columns - width : 0, ' ');
}

std::string rightAlignedTo(std::string_view utf8, std::size_t columns) {
    const std::size_t width = displayWidth(utf8);
    return std::string(width < columns ? columns - width : 0, ' ') + std::string(utf8);
}

}  // namespace dm::cli
