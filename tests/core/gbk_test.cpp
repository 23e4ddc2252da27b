/*
 * Table-driven checks of the conversions between GBK bytes, UTF-8 and UTF-16. The rows of one
 * table must convert exactly in both directions. The other two tables are read one way only,
 * because a fault becomes U+FFFD when decoding and a question mark when encoding, and neither can
 * be turned back into what it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/gbk.hpp"

namespace {

using namespace std::string_literals;

// The texts are std::string so that a row can hold a zero byte. Such a row needs the s suffix on
// its literal, since a plain one would end at the zero.
struct Case {
    const char* what;
    std::string gbk;
    std::string utf8;
};

// GBK to Unicode and back, where both ways are exact.
const Case exactCases[] = {
    {"ASCII with the line's end", "abc\r\n", "abc\r\n"},
    {"a word of the window", "\xC1\xAC\xBD\xD3", "连接"},
    {"0x80 is the euro sign", "\x80", "€"},
    {"first of the user-defined area AAA1-AFFE", "\xAA\xA1", "\uE000"},
    {"last of the user-defined area F8A1-FEFE", "\xFE\xFE", "\uE4C5"},
    {"first of the user-defined area A140-A7A0", "\xA1\x40", "\uE4C6"},
    {"last of the user-defined area A140-A7A0", "\xA7\xA0", "\uE765"},
    {"a trail byte of 0x80", "\x81\x80", "\u4E90"},
    {"GBK's own additions beyond GB2312", "\x81\x40\xFE\x4F", "\u4E02\uFA29"},
    {"full-width digits", "\xA3\xB1\xA3\xB2", "１２"},
};

TEST(Gbk, ConvertsEveryKindOfCodeBothWays) {
    for (const Case& c : exactCases) {
        EXPECT_EQ(dm::gbkToUtf8(c.gbk), c.utf8) << c.what;
        EXPECT_EQ(dm::utf8ToGbk(c.utf8), c.gbk) << c.what;
    }
}

// The second byte decides how much is swallowed: after 0x81, a 0x7F stays in the text behind the
// mark, while a 0xFF goes with its lead byte and one mark stands for both.
TEST(Gbk, MarksEveryCodeWithoutACharacterAndKeepsTheAsciiAfterIt) {
    const Case cases[] = {
        {"a lone lead byte at the end", "ab\xC1", "ab\uFFFD"},
        {"0xFF, which Windows refuses as invalid", "\xFFz", "\uFFFDz"},
        {"a lead byte before the line's end", "\xC1\r\n", "\uFFFD\r\n"},
        {"a lead byte before a comma", "\xC1,1", "\uFFFD,1"},
        {"0x7F is no trail byte", "\x81\x7F"s, "\uFFFD\x7F"},
        {"0xFF is no trail byte: the pair is one fault", "\x81\xFF", "\uFFFD"},
        {"a lead byte before a zero byte", "\xB0\x00"s, "\uFFFD\x00"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::gbkToUtf8(c.gbk), c.utf8) << c.what;
    }
}

// The count of question marks shows how bad bytes are grouped: E8 BF cut short by x gives one, C0
// AF two, and ED A0 80 three.
TEST(Gbk, GivesAQuestionMarkForWhatGbkLacksWithoutALookAlike) {
    const Case cases[] = {
        // Windows would write "à", its best fit: the text would then lie.
        {"a letter GBK lacks", "?", "\u00C0"},
        {"a character beyond the BMP, once", "a?b", "a\U0001F600b"},
        {"the replacement character itself", "?", "\uFFFD"},
        {"Windows' placeholder for the byte 0xFF", "?", "\uF8F5"},
        {"a lone continuation byte", "?x", "\x80x"},
        {"a cut three-byte sequence, then ASCII", "?x", "\xE8\xBFx"},
        {"an overlong form, byte by byte", "??", "\xC0\xAF"},
        {"an encoded surrogate", "???", "\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::utf8ToGbk(c.utf8), c.gbk) << c.what;
    }
}

TEST(Gbk, Utf16IsTheSameTable) {
    // The closing 0xC1 has no trail byte and decodes to U+FFFD, so the way back below leaves it
    // out.
    EXPECT_EQ(dm::gbkToUtf16("\x80\xC1\xAC\xAA\xA1z\xC1"), u"€连\uE000z\uFFFD");
    EXPECT_EQ(dm::utf16ToGbk(u"€连\uE000z"), "\x80\xC1\xAC\xAA\xA1z");
    EXPECT_EQ(dm::utf16ToGbk(u"\U0001F600"), "?");
    const char16_t loneSurrogates[] = {0xD800, u'a', 0xDC00, 0};
    EXPECT_EQ(dm::utf16ToGbk(loneSurrogates), "?a?");
}

}  // namespace
