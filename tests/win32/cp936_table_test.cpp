// The core's GBK table against Windows' own code page 936, every code both
// ways: what MultiByteToWideChar makes of each single byte and each lead and
// trail pair, and what WideCharToMultiByte makes of each UTF-16 code unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/gbk.hpp"
#include "win32_api.hpp"

namespace {

constexpr UINT gbkCodePage = 936;

bool isLead(unsigned byte) { return byte >= 0x81 && byte <= 0xFE; }

// Windows' character for a code, or U+FFFD when it refuses the code as invalid
// (then the core must mark it too).
std::u16string windowsDecoding(const std::string& code) {
    wchar_t wide[4] = {};
    const int length = MultiByteToWideChar(gbkCodePage, MB_ERR_INVALID_CHARS, code.data(),
                                           static_cast<int>(code.size()), wide, 4);
    if (length != 1) {
        return u"\uFFFD";
    }
    return {static_cast<char16_t>(wide[0])};
}

// Windows' code for a character, with its best fit turned off: "?" for a
// character the code page does not have, and for one whose code Windows
// itself refuses to read back (0xFF, written for U+F8F5).
std::string windowsEncoding(char16_t character) {
    const auto wide = static_cast<wchar_t>(character);
    char code[4] = {};
    BOOL defaultUsed = FALSE;
    const int length = WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, &wide, 1, code, 4,
                                           "?", &defaultUsed);
    if (length <= 0 || defaultUsed) {
        return "?";
    }
    std::string encoded(code, static_cast<std::size_t>(length));
    if (windowsDecoding(encoded) != std::u16string(1, character)) {
        return "?";
    }
    return encoded;
}

std::string hex(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

TEST(Cp936Table, EveryCodeDecodesAsWindowsDecodesIt) {
    int compared = 0;
    int mismatches = 0;
    const auto compare = [&](const std::string& code) {
        ++compared;
        const std::u16string expected = windowsDecoding(code);
        const std::u16string actual = dm::gbkToUtf16(code).substr(0, 1);
        if (actual != expected && ++mismatches <= 20) {
            ADD_FAILURE() << "code " << hex(code) << ": Windows U+" << std::hex
                          << static_cast<unsigned>(expected[0]) << ", table U+"
                          << static_cast<unsigned>(actual[0]);
        }
    };
    for (unsigned first = 0; first <= 0xFF; ++first) {
        if (!isLead(first)) {
            compare(std::string(1, static_cast<char>(first)));
            continue;
        }
        for (unsigned second = 0; second <= 0xFF; ++second) {
            compare({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    std::printf("decoded %d codes, %d differ from Windows\n", compared, mismatches);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(compared, 130 + 126 * 256);
}

TEST(Cp936Table, EveryCharacterEncodesAsWindowsEncodesIt) {
    int compared = 0;
    int mismatches = 0;
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            continue;  // half a character: the core writes '?', Windows may not
        }
        ++compared;
        const auto character = static_cast<char16_t>(unit);
        const std::string expected = windowsEncoding(character);
        const std::string actual = dm::utf16ToGbk(std::u16string(1, character));
        if (actual != expected && ++mismatches <= 20) {
            ADD_FAILURE() << "U+" << std::hex << unit << ": Windows " << hex(expected) << ", table "
                          << hex(actual);
        }
    }
    std::printf("encoded %d characters, %d differ from Windows\n", compared, mismatches);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
