#include "support/unicode_forms.hpp"

#include <cstdint>

namespace dm::unicode {
namespace {

constexpr bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Utf8Lead {
    std::size_t length;
    char32_t bits;
    // The second byte's range is narrower after some leads: it rules out
    // overlong forms, surrogates and values above U+10FFFF.
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

constexpr Utf8Lead leadOf(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, lead & 0x1Fu, 0x80, 0xBF};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, lead & 0x0Fu, lead == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80},
                lead == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, lead & 0x07u, lead == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80},
                lead == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}};
    }
    return {0, 0, 0, 0};
}

}  // namespace

Decoded decodeUtf8Front(std::string_view text) {
    const auto first = static_cast<std::uint8_t>(text.front());
    if (first < 0x80) {
        return {first, 1};
    }
    const Utf8Lead lead = leadOf(first);
    if (lead.length == 0) {
        return {replacementCharacter, 1};
    }
    char32_t character = lead.bits;
    for (std::size_t i = 1; i < lead.length; ++i) {
        if (i >= text.size()) {
            return {replacementCharacter, i};
        }
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const std::uint8_t low = i == 1 ? lead.secondLow : std::uint8_t{0x80};
        const std::uint8_t high = i == 1 ? lead.secondHigh : std::uint8_t{0xBF};
        if (byte < low || byte > high) {
            return {replacementCharacter, i};
        }
        character = (character << 6) | (byte & 0x3Fu);
    }
    return {character, lead.length};
}

Decoded decodeUtf16Front(std::u16string_view text) {
    const char32_t first = text.front();
    if (isHighSurrogate(first) && text.size() > 1 && isLowSurrogate(text[1])) {
        return {0x10000 + ((first - 0xD800) << 10) + (text[1] - 0xDC00u), 2};
    }
    if (isHighSurrogate(first) || isLowSurrogate(first)) {
        return {replacementCharacter, 1};
    }
    return {first, 1};
}

void appendUtf8(std::string& out, char32_t character) {
    const auto put = [&out](char32_t byte) { out += static_cast<char>(byte); };
    if (character < 0x80) {
        put(character);
    } else if (character < 0x800) {
        put(0xC0 | (character >> 6));
        put(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        put(0xE0 | (character >> 12));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    } else {
        put(0xF0 | (character >> 18));
        put(0x80 | ((character >> 12) & 0x3F));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t character) {
    if (character < 0x10000) {
        out += static_cast<char16_t>(character);
        return;
    }
    const char32_t offset = character - 0x10000;
    out += static_cast<char16_t>(0xD800 + (offset >> 10));
    out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    return convert<std::u16string>(utf8, decodeUtf8Front, appendUtf16);
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    return convert<std::string>(utf16, decodeUtf16Front, appendUtf8);
}

}  // namespace dm::unicode
