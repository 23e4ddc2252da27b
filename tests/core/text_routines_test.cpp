#include "support/text_routines.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/literals.hpp"

namespace {

using dm::Text;

struct FindCase {
    const char* text;
    const char* pattern;
    int start;
    bool ignoreCase;
    int expected;
};

TEST(FindText, CasesOfStartCaseAndEmptiness) {
    const FindCase cases[] = {
        {"abcabc", "abc", 2, false, 4},
        {"abcabc", "abc", 1, false, 1},
        {"abcabc", "abc", 0, false, 1},   // 0 counts as 1
        {"abcabc", "abc", -5, false, 1},  // below 1 is read as 1
        {"abcabc", "abc", 5, false, -1},
        {"abcabc", "c", 6, false, 6},   // the last byte is still searched
        {"abcabc", "c", 7, false, -1},  // one past the end finds nothing
        {"abcabc", "c", 1000, false, -1},
        {"abcabc", "", 1, false, -1},
        {"", "abc", 1, false, -1},
        {"", "", 1, false, -1},
        {"ABC", "b", 1, true, 2},
        {"ABC", "b", 1, false, -1},
        {"abc", "B", 1, true, 2},
        {"xsettingy", "setting", 1, false, 2},
        {"SETTING", "setting", 1, false, -1},
        {"ab", "abc", 1, false, -1},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(dm::findText(c.text, c.pattern, c.start, c.ignoreCase), c.expected)
            << c.text << " / " << c.pattern << " from " << c.start;
    }
}

TEST(FindText, MatchesAtAnyByteAndLowersOnlyAscii) {
    // 0xB0 0xA1 is one GBK character; findText ignores that and finds the
    // second byte on its own.
    EXPECT_EQ(dm::findText("\xB0\xA1", "\xA1"), 2);
    // Case folding must not touch GBK bytes: 0xC1 is not an upper-case letter
    // here, so it must not match 0xE1.
    EXPECT_EQ(dm::findText("\xC1\xAC", "\xE1\xAC", 1, true), -1);
    EXPECT_EQ(dm::findText("x\xC1\xACY", "\xC1\xACy", 1, true), 2);
}

TEST(FindText, DefaultsAreStartOneCaseSensitive) {
    EXPECT_EQ(dm::findText("+++@@@AAA=?", "+++@@@AAA="), 1);
    EXPECT_EQ(dm::findText("+++@@@aaa=?", "+++@@@AAA="), -1);
}

struct SplitCase {
    std::string text;
    std::string separator;
    int limit;
    std::vector<Text> expected;
};

TEST(SplitText, CuttingRuleCases) {
    const SplitCase cases[] = {
        {"1,,2,", ",", 0, {"1", "2"}},
        {"", ",", 0, {}},
        {"a;b", "", 0, {"a;b"}},  // empty separator counts as ","
        {"a,b", "", 0, {"a", "b"}},
        {"a,,b", ",", 2, {"a"}},  // the empty piece counts toward the limit
        {"a,b", ",", 5, {"a", "b"}},
        {"a,b,c", ",", 1, {"a"}},
        {"a,b,c", ",", -1, {}},  // a negative limit yields no pieces
        {",", ",", 0, {}},
        {",,,", ",", 0, {}},
        {"abc", ",", 0, {"abc"}},
        {"a::b::", "::", 0, {"a", "b"}},
        {"a:b", "::", 0, {"a:b"}},
        {"a", "abc", 0, {"a"}},  // shorter than the separator: one piece
        // A double-byte character whose second byte is the separator's byte
        // is not cut.
        {"x\x81,y,z", ",", 0, {"x\x81,y", "z"}},
        // A lead byte at the very end ends the scan; it stays in the piece.
        {"a,b\x81", ",", 0, {"a", "b\x81"}},
        {"\x81", ",", 0, {"\x81"}},
    };
    for (const SplitCase& c : cases) {
        std::vector<Text> items{"left over"};
        const int count = dm::splitText(c.text, c.separator, c.limit, items);
        EXPECT_EQ(items, c.expected) << c.text << " at " << c.separator << " limit " << c.limit;
        EXPECT_EQ(count, static_cast<int>(items.size())) << c.text;
    }
}

TEST(SplitText, StepsOverDoubleByteCharactersWithAMultiByteSeparator) {
    // The 0xA3 0xAC pair (a full-width comma) as separator: a character whose
    // second byte is 0xA3 must not be read as the start of a separator.
    std::vector<Text> items;
    const std::string text =
        "a\xB0\xA3\xAC"
        "b\xA3\xAC"
        "c";
    EXPECT_EQ(dm::splitText(text, "\xA3\xAC", 0, items), 2);
    EXPECT_EQ(items, (std::vector<Text>{"a\xB0\xA3\xAC"
                                        "b",
                                        "c"}));
}

struct BetweenCase {
    const char* text;
    std::string expected;
};

TEST(TextBetween, PortNumbersFromFriendlyNames) {
    const std::string error(dm::literal::errorMarker);
    const BetweenCase cases[] = {
        {"USB-SERIAL CH340 (COM3)", "3"},
        {"Communications Port (COM1)", "1"},
        {"COMBO adapter (COM2)", "BO adapter (COM2"},
        {"(COM)", ""},
        {"COM3", error},
        {"Printer port (LPT1)", error},
        {"", error},
        {"USB (COM12)", "12"},
        // The marker search steps over double-byte characters: "\xB0" "COM"
        // would match at byte 2 for a plain search.
        {"\xB0"
         "COM (COM4)",
         "4"},
    };
    for (const BetweenCase& c : cases) {
        EXPECT_EQ(dm::textBetween(c.text, "COM", ")"), c.expected) << c.text;
    }
}

TEST(TextBetween, AdjustmentsMoveTheCut) {
    EXPECT_EQ(dm::textBetween("[abcd]", "[", "]", 1, 0), "bcd");
    EXPECT_EQ(dm::textBetween("[abcd]", "[", "]", 0, 1), "abc");
    EXPECT_EQ(dm::textBetween("[abcd]", "[", "]", 0, 10), "");
    EXPECT_EQ(dm::textBetween("[abcd]", "[", "]", std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::min()),
              "");
}

TEST(FindMarker, StartSkipAndDoubleByteStepping) {
    EXPECT_EQ(dm::findMarker("USB-SERIAL CH340 (COM3)", "COM"), 19);
    EXPECT_EQ(dm::findMarker("USB-SERIAL CH340 (COM3)", ")", 22), 23);
    EXPECT_EQ(dm::findMarker("abcabc", "abc", 2), 4);
    EXPECT_EQ(dm::findMarker("abcabc", "abc", -3), 1);  // below 1 counts as 1
    EXPECT_EQ(dm::findMarker("abc", "c", 4), -1);       // nothing left to search
    EXPECT_EQ(dm::findMarker("abc", "", 2), 1);
    EXPECT_EQ(dm::findMarker("", ""), -1);
    EXPECT_EQ(dm::findMarker("\xB0\xA1", "\xA1"), -1);  // the trail byte is skipped
    EXPECT_EQ(dm::findMarker("a\xB0", "\xB0"), 2);      // but a lead byte may match
    EXPECT_EQ(dm::findMarker("Com COM", "COM"), 5);
}

TEST(MidText, CutsByPositionAndCount) {
    EXPECT_EQ(dm::midText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(dm::midText("abcdef", 5, 10), "ef");
    EXPECT_EQ(dm::midText("abcdef", 0, 3), "");
    EXPECT_EQ(dm::midText("abcdef", 7, 1), "");
    EXPECT_EQ(dm::midText("abcdef", 1, 0), "");
    EXPECT_EQ(dm::midText("abcdef", 1, -1), "");
}

struct IntegerCase {
    std::string text;
    std::int32_t wrapped;
    std::int64_t saturated;
};

TEST(TextToInteger, ReadingFoldingAndOverflow) {
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    const IntegerCase cases[] = {
        {"12", 12, 12},
        {"  -7x", -7, -7},
        {"+42", 42, 42},
        {"\t\n\v\f\r 5", 5, 5},
        {std::string(dm::literal::errorMarker), 0, 0},
        {"", 0, 0},
        {"BO adapter (COM2", 0, 0},
        {"-", 0, 0},
        {"+-3", 0, 0},
        {"\xA3\xB1\xA3\xB2", 12, 12},  // full-width one, two
        {"\xA3\xAD\xA3\xB3", -3, -3},  // full-width minus, three
        {"\xA1\xA1\xA3\xB9", 9, 9},    // ideographic space, then 9
        {"1\xA3\xB0\xB0\xA1"
         "5",
         10, 10},  // another GBK character ends it
        {"\xA1\xAB"
         "5",
         0, 0},                         // 0xA1 0xAB folds to "~", not a sign
        {"4294967297", 1, 4294967297},  // 2^32 + 1 wraps to 1
        {"4294967296", 0, 4294967296},
        {"2147483648", std::numeric_limits<std::int32_t>::min(), 2147483648},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), -2147483648},
        {"99999999999999999999999", -159383553, int64Max},
        {"9223372036854775807", -1, int64Max},
        {"9223372036854775808", 0, int64Max},
        {"-9223372036854775808", 0, int64Min},
        {"-99999999999999999999", -1661992959, int64Min},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(dm::textToInteger(c.text), c.wrapped) << c.text;
        EXPECT_EQ(dm::textToSaturatedInteger(c.text), c.saturated) << c.text;
    }
}

TEST(TextToInteger, FoldsOnlyWholeGbkCharacters) {
    // 0xB0 0xA3 is one character; the 0xA3 is its second byte and must not
    // pair with the following 0xB1 into a full-width one.
    EXPECT_EQ(dm::textToInteger("\xB0\xA3\xB1"), 0);
}

}  // namespace
