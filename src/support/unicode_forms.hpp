#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and UTF-16, one character at a time, for the GBK converter. An
// ill-formed sequence reads as U+FFFD, one for each maximal subpart as Unicode
// recommends, so that a damaged byte never takes a good character with it.
namespace dm::unicode {

inline constexpr char32_t replacementCharacter = 0xFFFD;

struct Decoded {
    char32_t character;
    std::size_t length;  // code units taken from the front
};

// `text` must not be empty.
[[nodiscard]] Decoded decodeUtf8Front(std::string_view text);
[[nodiscard]] Decoded decodeUtf16Front(std::u16string_view text);

// `character` is a Unicode scalar value (no surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t character);
void appendUtf16(std::u16string& out, char32_t character);

}  // namespace dm::unicode
