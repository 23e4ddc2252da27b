#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and UTF-16, one character at a time for the GBK converter and whole
// texts for the front ends. An ill-formed sequence reads as U+FFFD, one for
// each maximal subpart as Unicode recommends, so that a damaged byte never
// takes a good character with it.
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

// A whole text from one form to another: each character at the front of
// `input`, as `decodeFront` reads it, added to the result by `append`.
template <typename Out, typename In, typename Decode, typename Append>
[[nodiscard]] Out convert(In input, Decode decodeFront, Append append) {
    Out out;
    out.reserve(input.size());
    while (!input.empty()) {
        const Decoded decoded = decodeFront(input);
        append(out, decoded.character);
        input.remove_prefix(decoded.length);
    }
    return out;
}

[[nodiscard]] std::u16string utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace dm::unicode
