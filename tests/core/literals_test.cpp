/*
 * Checks the program's GBK literals against their readable UTF-8 text in both directions, and the
 * exact runs of spaces in two messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/gbk.hpp"
#include "support/literals.hpp"

namespace {

struct LiteralCase {
    const char* name;
    std::u8string_view utf8;
    std::string_view gbk;
};

// Each DM_LITERAL entry of literals.def becomes a row here. The sizeof drops the closing zero and
// works only while gbk is a string literal, not a pointer.
constexpr LiteralCase literalCases[] = {
#define DM_LITERAL(name, utf8, gbk) {#name, utf8, std::string_view{gbk, sizeof(gbk) - 1}},
#include "support/literals.def"
#undef DM_LITERAL
};

std::string asString(std::u8string_view text) { return {text.begin(), text.end()}; }

TEST(Literals, EveryLiteralIsTheGbkFormOfItsReadableText) {
    for (const LiteralCase& c : literalCases) {
        EXPECT_EQ(dm::utf8ToGbk(asString(c.utf8)), c.gbk) << c.name;
        EXPECT_EQ(dm::gbkToUtf8(c.gbk), asString(c.utf8)) << c.name;
    }
}

TEST(Literals, MessagesKeepTheirRunsOfSpaces) {
    // The two checks together fix the longest run: 31 spaces are found before a line's end, 32
    // nowhere.
    EXPECT_NE(dm::literal::messageOpenFailed.find(std::string(31, ' ') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(dm::literal::messageOpenFailed.find(std::string(32, ' ')), std::string::npos);
    EXPECT_NE(dm::literal::messageConnectFailed.find(std::string(32, ' ') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(dm::literal::messageConnectFailed.find(std::string(33, ' ')), std::string::npos);
}

}  // namespace
