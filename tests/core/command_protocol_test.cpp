/*
 * Checks both directions of the instrument's parameter line, first as plain text and then through
 * the window's controls. A reply is parsed into a record of eight list indices, two texts and the
 * number of items found; applying that record sets the controls, and collecting their texts gives
 * the ten values from which the write command is joined. The count of items links the two halves:
 * it separates a field that was missing, whose control is left alone, from one that came without a
 * match, whose selection is cleared. The last tests run the whole circle and expect the same line
 * back.
 */
#include "link/command_protocol.hpp"
#include "window/parameter_controls.hpp"

#include <gtest/gtest.h>

#include <string>

#include "in_memory_window.hpp"

namespace {

using dm::Control;
using dm::ParameterRecord;
using dm::Text;

// Uses the first four baud entries in mixed order, so that swapped ports show: 9600 is index 3,
// 2400 is 1, 4800 is 2 and 1200 is 0. For the parities none is 0, odd is 1 and even is 2.
const std::string standardReply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";

// The record's combo fields in wire order, for compact expectations.
std::array<std::int32_t, 8> comboFieldsOf(const ParameterRecord& r) {
    return {r.port1Baud, r.port1Parity, r.port2Baud, r.port2Parity,
            r.port3Baud, r.port3Parity, r.port4Baud, r.port4Parity};
}

// The two checks do not exclude each other: the first row satisfies both, so a caller has to ask
// for the kind of reply it is waiting for.
TEST(ReplyTests, RecogniseBySubstringTellingCase) {
    struct Case {
        const char* reply;
        bool setting;
        bool parameter;
    };
    const Case cases[] = {
        {"+++@@@AAA=setting\r\n", true, true},
        {"setting ok", true, false},
        {"xsettingy", true, false},
        {"SETTING", false, false},
        {"", false, false},
        {"xx+++@@@AAA=1", false, true},
        {"+++@@@aaa=9600", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::isSettingReply(c.reply), c.setting) << c.reply;
        EXPECT_EQ(dm::isParameterReply(c.reply), c.parameter) << c.reply;
    }
}

TEST(ParseParameterReply, StandardReplyGivesAllTenFields) {
    const ParameterRecord record = dm::parseParameterReply(standardReply);
    EXPECT_EQ(comboFieldsOf(record), (std::array<std::int32_t, 8>{3, 0, 1, 1, 2, 2, 0, 0}));
    EXPECT_EQ(record.timeout, "100");
    // The line end is not part of the poll interval.
    EXPECT_EQ(record.pollInterval, "50");
    EXPECT_EQ(record.presentFields, 10u);
}

struct ParseCase {
    const char* name;
    std::string reply;
    // List indices in wire order, baud before parity for each port; -1 stands both for an item
    // that matches no entry and for an item that is missing.
    std::array<std::int32_t, 8> combos;
    Text timeout;
    Text pollInterval;
    // Counts the items found, at most ten, whether or not they match an entry. It is what tells
    // the two meanings of -1 apart.
    std::size_t present;
};

void expectParsedAs(const ParseCase& c) {
    const ParameterRecord record = dm::parseParameterReply(c.reply);
    EXPECT_EQ(comboFieldsOf(record), c.combos) << c.name;
    EXPECT_EQ(record.timeout, c.timeout) << c.name;
    EXPECT_EQ(record.pollInterval, c.pollInterval) << c.name;
    EXPECT_EQ(record.presentFields, c.present) << c.name;
}

// Items are split at commas, empty ones are dropped, and the rest fill the fields by position. In
// the row with 9600,,2400 nine items remain: 2400 lands in the first parity, odd in the second
// baud, and so on, so nothing after the first field matches, 100 falls into the last parity and 50
// becomes the timeout. A list field takes the first entry that its item contains, which is why the
// prefix may stay attached to item 1 and why 2400/1200 gives index 0, the place of 1200.
TEST(ParseParameterReply, ContainmentEmptyItemsAndShortReplies) {
    const ParseCase cases[] = {
        {"19200 in place of the first 9600",
         "+++@@@AAA=19200,none,2400,odd,4800,even,1200,none,100,50\r\n",
         {4, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"two commas after the first value: the empty item is dropped",
         "+++@@@AAA=9600,,none,2400,odd,4800,even,1200,none,100,50\r\n",
         {3, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"an empty value takes no place, every later item moves up",
         "+++@@@AAA=9600,,2400,odd,4800,even,1200,none,100,50\r\n",
         {3, -1, -1, -1, -1, -1, -1, -1},
         "50",
         "",
         9},
        {"bytes before the prefix belong to item 1",
         "xx+++@@@AAA=2400,odd,4800,even,1200,none,9600,none,100,50\r\n",
         {1, 1, 2, 2, 0, 0, 3, 0},
         "100",
         "50",
         10},
        {"containment: 9600 8N1 is 9600; NONE in upper case is no parity",
         "+++@@@AAA=9600 8N1,NONE,2400,odd,4800,even,1200,none,100,50\r\n",
         {3, -1, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"an item holding 1200 and 2400: the list order decides",
         "+++@@@AAA=2400/1200,none,2400,odd,4800,even,1200,none,100,50\r\n",
         {0, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"items after the tenth are ignored",
         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50,77,88\r\n",
         {3, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"a trailing comma and a doubled line end are no items",
         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50,\r\n\n\r\n",
         {3, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
        {"items are not trimmed",
         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none, 100 ,5 0 \r\n",
         {3, 0, 1, 1, 2, 2, 0, 0},
         " 100 ",
         "5 0 ",
         10},
        {"the prefix alone is one item without a match",
         "+++@@@AAA=\r\n",
         {-1, -1, -1, -1, -1, -1, -1, -1},
         "",
         "",
         1},
        {"three items",
         "+++@@@AAA=115200,even,230400\r\n",
         {7, 2, 8, -1, -1, -1, -1, -1},
         "",
         "",
         3},
        {"no line end at all",
         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50",
         {3, 0, 1, 1, 2, 2, 0, 0},
         "100",
         "50",
         10},
    };
    for (const ParseCase& c : cases) {
        expectParsedAs(c);
    }
}

// The parameters end at the first line end after the prefix; a burst cut at
// 250 bytes ends in the instrument's filler, which must not reach a box.
TEST(ParseParameterReply, TheFirstLineEndAfterThePrefixEndsTheParameters) {
    // Without the cut, the last item of the burst would be 200 plus the line end and the filler,
    // and that whole text would go into the poll interval box. The search for the line end starts
    // at the prefix: in the row beginning with xx, a search from the start of the reply would
    // leave just xx.
    const std::string tenValues = "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200";
    const ParseCase cases[] = {
        {"a burst cut at 250 bytes, in its filler",
         tenValues + "\r\n" + std::string(250 - tenValues.size() - 2, '#'),
         {3, 0, 4, 2, 5, 1, 7, 0},
         "1000",
         "200",
         10},
        {"a carriage return alone",
         tenValues + "\r,77,88",
         {3, 0, 4, 2, 5, 1, 7, 0},
         "1000",
         "200",
         10},
        {"a line feed alone", tenValues + "\n###\r\n", {3, 0, 4, 2, 5, 1, 7, 0}, "1000", "200", 10},
        {"a line end inside the values: the items after it are missing",
         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none, 100\r\n,50\r\n",
         {3, 0, 1, 1, 2, 2, 0, 0},
         " 100",
         "",
         9},
        {"a second line, prefix and all, is no part of the first",
         "+++@@@AAA=1200,odd\r\n+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n",
         {0, 1, -1, -1, -1, -1, -1, -1},
         "",
         "",
         2},
        {"a line end right after the prefix leaves the prefix alone",
         "+++@@@AAA=\r\n9600,none,2400,odd,4800,even,1200,none,100,50",
         {-1, -1, -1, -1, -1, -1, -1, -1},
         "",
         "",
         1},
        {"a line end before the prefix does not cut: item 1 carries it",
         "xx\r\n+++@@@AAA=2400,odd,4800,even,1200,none,9600,none,100,50\r\n###",
         {1, 1, 2, 2, 0, 0, 3, 0},
         "100",
         "50",
         10},
    };
    for (const ParseCase& c : cases) {
        expectParsedAs(c);
    }
}

// Ten texts in wire order, with 0 the first baud rate, 8 the timeout and 9 the poll interval.
// Entry 3, the second port's parity, is empty, as it is when that list has no selection.
dm::ParameterTexts exampleTexts() {
    return {"9600", "none", "4800", "", "1200", "odd", "2400", "even", "100", "50"};
}

// An empty text keeps its place between two commas, so later values do not move up; parsing, in
// contrast, drops empty items. Ten texts give nine commas, even when the texts are all empty.
TEST(BuildWriteCommand, JoinsTenTextsKeepingEmptyOnes) {
    EXPECT_EQ(dm::buildWriteCommand(exampleTexts()),
              "+++@@@AAA=9600,none,4800,,1200,odd,2400,even,100,50\r\n");

    dm::ParameterTexts noCom1Baud = exampleTexts();
    noCom1Baud[0] = "";
    // A result of 0 from rfind with start position 0 means that the command begins with this text.
    EXPECT_EQ(dm::buildWriteCommand(noCom1Baud).rfind("+++@@@AAA=,", 0), 0u);

    dm::ParameterTexts emptyTimeout = exampleTexts();
    emptyTimeout[8] = "";
    EXPECT_EQ(dm::buildWriteCommand(emptyTimeout),
              "+++@@@AAA=9600,none,4800,,1200,odd,2400,even,,50\r\n");

    EXPECT_EQ(dm::buildWriteCommand(dm::ParameterTexts{}), "+++@@@AAA=,,,,,,,,,\r\n");
}

class ParameterControls : public ::testing::Test {
protected:
    ParameterControls() { window.create(); }

    // Relies on parameterControls listing the eight combo boxes in wire order, the same order as
    // the record's fields and the collected texts. An index of -1 leaves that list unselected.
    void fillControls(const std::array<std::int32_t, 8>& selections, const Text& timeout,
                      const Text& poll) {
        for (std::size_t i = 0; i < selections.size(); ++i) {
            window.selectItem(dm::parameterControls[i], selections[i]);
        }
        window.setText(Control::超时时间编辑框, timeout);
        window.setText(Control::轮询间隔编辑框, poll);
    }

    std::array<std::int32_t, 8> selections() const {
        std::array<std::int32_t, 8> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            result[i] = window.selectedIndex(dm::parameterControls[i]);
        }
        return result;
    }

    int textChanges(Control box) const { return window.textChanges(box); }

    dm::testkit::InMemoryWindow window;
};

TEST_F(ParameterControls, ApplyingAFullRecordSetsAllTenControls) {
    // Starts from the last entry of each list, 8 for baud and 2 for parity. The first three ports
    // must therefore change in both boxes, and so must the fourth, whose expected entries are 0
    // and 0.
    fillControls({8, 2, 8, 2, 8, 2, 8, 2}, "1", "2");
    const int timeoutChanges = textChanges(Control::超时时间编辑框);

    dm::applyParameterRecord(window, dm::parseParameterReply(standardReply));

    EXPECT_EQ(selections(), (std::array<std::int32_t, 8>{3, 0, 1, 1, 2, 2, 0, 0}));
    EXPECT_EQ(window.getText(Control::超时时间编辑框), "100");
    EXPECT_EQ(window.getText(Control::轮询间隔编辑框), "50");
    // One more change event means that the box was written once, straight to its final text,
    // without being emptied first.
    EXPECT_EQ(textChanges(Control::超时时间编辑框), timeoutChanges + 1);
    EXPECT_TRUE(window.messages().empty());
}

// NONE is present but matches no entry, because matching tells case. The old selection must go, or
// the next write would send a parity that the instrument never reported.
TEST_F(ParameterControls, NoMatchClearsTheSelection) {
    fillControls({3, 0, 3, 0, 3, 0, 3, 0}, "1", "2");
    dm::applyParameterRecord(
        window, dm::parseParameterReply("+++@@@AAA=9600,NONE,2400,odd,4800,even,1200,none,1,2"));
    EXPECT_EQ(window.selectedIndex(Control::COM1校验位组合框), -1);
    EXPECT_EQ(window.selectedIndex(Control::COM1波特率组合框), 3);
}

// The number of items decides how far the record is applied. With nine, the first eight fill the
// lists and the ninth, 50, becomes the timeout, while the tenth control is not touched.
TEST_F(ParameterControls, AShortReplyLeavesTheMissingFieldsAlone) {
    fillControls({8, 2, 8, 2, 8, 2, 8, 2}, "keep", "also kept");
    const int pollChanges = textChanges(Control::轮询间隔编辑框);

    // Nine items: the poll interval is missing.
    dm::applyParameterRecord(
        window, dm::parseParameterReply("+++@@@AAA=9600,,2400,odd,4800,even,1200,none,100,50\r\n"));
    EXPECT_EQ(selections(), (std::array<std::int32_t, 8>{3, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(window.getText(Control::超时时间编辑框), "50");
    EXPECT_EQ(window.getText(Control::轮询间隔编辑框), "also kept");
    // An unchanged event count is stricter than an unchanged text: it also rules out setting the
    // same text again.
    EXPECT_EQ(textChanges(Control::轮询间隔编辑框), pollChanges);

    // Three items: everything after the third field stays.
    fillControls({8, 2, 8, 2, 8, 2, 8, 2}, "keep", "also kept");
    dm::applyParameterRecord(window, dm::parseParameterReply("+++@@@AAA=1200,odd,4800\r\n"));
    // The items 1200, odd and 4800 set the first three lists to 0, 1 and 2. The other five keep
    // the 2, 8, 2, 8, 2 they were filled with, although the record holds -1 for them.
    EXPECT_EQ(selections(), (std::array<std::int32_t, 8>{0, 1, 2, 2, 8, 2, 8, 2}));
    EXPECT_EQ(window.getText(Control::超时时间编辑框), "keep");
    EXPECT_TRUE(window.messages().empty());
}

// An unselected list contributes an empty text, here at position 3, and the box texts are taken
// with their blanks. Collecting neither trims nor fills in defaults.
TEST_F(ParameterControls, CollectingTakesSelectedEntriesAndBoxTextsAsTheyStand) {
    fillControls({3, 0, 2, -1, 0, 1, 1, 2}, " 100 ", "");
    const dm::ParameterTexts texts = dm::collectParameterTexts(window);
    EXPECT_EQ(texts, (dm::ParameterTexts{"9600", "none", "4800", "", "1200", "odd", "2400", "even",
                                         " 100 ", ""}));
}

// Applying stores an index and collecting turns it back into the entry's text, so the entry that
// matched is what travels: 19200 becomes index 4 and then 19200 again.
TEST_F(ParameterControls, AReadValueGoesBackUnchangedOnTheNextWrite) {
    dm::applyParameterRecord(
        window,
        dm::parseParameterReply("+++@@@AAA=19200,none,2400,odd,4800,even,1200,none,100,50\r\n"));
    EXPECT_EQ(
        window.itemText(Control::COM1波特率组合框, window.selectedIndex(Control::COM1波特率组合框)),
        "19200");
    // The line end of the reply must not travel back to the instrument.
    EXPECT_EQ(dm::buildWriteCommand(dm::collectParameterTexts(window)),
              "+++@@@AAA=19200,none,2400,odd,4800,even,1200,none,100,50\r\n");
}

// Pads the reply to 250 bytes with filler after its line end. The poll interval must come out as
// 200, and the command built from the controls must equal the reply without the filler, down to
// the single line end that building adds itself.
TEST_F(ParameterControls, TheFillerOfACutBurstDoesNotGoBackOnTheNextWrite) {
    const std::string reply = "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n";
    dm::applyParameterRecord(window,
                             dm::parseParameterReply(reply + std::string(250 - reply.size(), '#')));
    EXPECT_EQ(window.getText(Control::轮询间隔编辑框), "200");
    EXPECT_EQ(dm::buildWriteCommand(dm::collectParameterTexts(window)), reply);
}

}  // namespace
