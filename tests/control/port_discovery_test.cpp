// The port list: items from the friendly names, and a choice applied to the
// channel, reopening the port at once while the link is up.
#include "window/port_discovery.hpp"
#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::pair<Text, std::int32_t>>;

// One row of the table: friendly names for the fake port enumeration to report, and the text and
// number pairs the combo box must then hold, in the same order.
struct ListCase {
    const char* what;
    std::vector<Text> names;
    Items items;
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.what; }

class PortListFromNames : public ControlFixture, public ::testing::WithParamInterface<ListCase> {};

// The planted 42 is a number that no row lists, so a refresh that wrote its selected entry to the
// channel would show up here. The refill selects the first entry itself; with no entries the
// selection is -1.
TEST_P(PortListFromNames, RefillsTheListBeforeItDropsDown) {
    channel.settings.portNumber = 42;
    ports.names = GetParam().names;
    window.dropDown(Control::串口号组合框);
    EXPECT_EQ(window.state(Control::串口号组合框).items, GetParam().items);
    EXPECT_EQ(selected(Control::串口号组合框), GetParam().items.empty() ? -1 : 0);
    EXPECT_EQ(channel.settings.portNumber, 42);  // a refresh leaves the channel alone
}

// There is one item for each name, even when the name yields no number: such a name becomes COM0
// with value 0 instead of being skipped. Equal numbers are not merged, so two COM4 names give two
// items.
INSTANTIATE_TEST_SUITE_P(
    Names, PortListFromNames,
    ::testing::Values(ListCase{"InEnumerationOrder",
                               {"USB-SERIAL CH340 (COM3)", "Communications Port (COM1)"},
                               {{"COM3", 3}, {"COM1", 1}}},
                      ListCase{"TwoDigits", {"USB Serial Port (COM10)"}, {{"COM10", 10}}},
                      ListCase{"NoComAtAll", {"Bluetooth link"}, {{"COM0", 0}}},
                      ListCase{"ComWithoutClosingParenthesis", {"Port COM5"}, {{"COM0", 0}}},
                      ListCase{"UnreadableName", {"    ", ""}, {{"COM0", 0}, {"COM0", 0}}},
                      ListCase{
                          "SameNumberTwice", {"A (COM4)", "B (COM4)"}, {{"COM4", 4}, {"COM4", 4}}},
                      ListCase{"NoPorts", {}, {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ListSerialPorts, KeepsTheFriendlyNameBesideItsNumber) {
    ListedPorts present{{"COMBO adapter (COM2)", "USB-SERIAL CH340 (COM3)"}};
    // The stale entry must be gone afterwards: the call replaces what the vector held instead of
    // adding to it.
    std::vector<SerialPortEntry> entries{{"stale", 9}};
    listSerialPorts(present, entries);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].friendlyName, "COMBO adapter (COM2)");
    // The first "COM" in the name decides, here the one that starts "COMBO", and not the one
    // inside the parentheses.
    EXPECT_EQ(entries[0].comNumber, 0);  // "BO adapter (COM2" reads as no number
    EXPECT_EQ(entries[1].comNumber, 3);
}

class PortChoice : public ControlFixture {
protected:
    void SetUp() override {
        // Must come before the base SetUp, because the window's creation lists the ports and takes
        // over the first one.
        ports.names = {"USB-SERIAL CH340 (COM3)", "Communications Port (COM7)"};
        ControlFixture::SetUp();
    }
};

TEST_F(PortChoice, WhileDisconnectedOnlyChangesThePortNumber) {
    window.choose(Control::串口号组合框, 1);
    EXPECT_EQ(channel.settings.portNumber, 7);
    EXPECT_EQ(channel.opens(), 0);
    EXPECT_EQ(channel.closes(), 0);
    // The 200ms pause belongs to a reopen, so a count of zero shows that the choice never entered
    // that path.
    EXPECT_EQ(window.pumpCallsOf(200ms), 0U);
}

TEST_F(PortChoice, LeavingTheListWithoutAChoiceKeepsThePortNumber) {
    window.choose(Control::串口号组合框, 1);
    window.dropDown(Control::串口号组合框);
    // Dropping down refills the list and selects entry 0, but a selection made by the program is
    // not a choice, so nothing reaches the channel.
    EXPECT_EQ(selected(Control::串口号组合框), 0);  // shows COM3 ...
    EXPECT_EQ(channel.settings.portNumber, 7);      // ... yet COM7 stays in force
}

TEST_F(PortChoice, WhileConnectedReopensOnTheNewPortWithoutANewHandshake) {
    connect();
    // Connecting already sends, closes and pauses, so these three are measured as differences from
    // here.
    const std::size_t sentBefore = channel.sent().size();
    const int closesBefore = channel.closes();
    const auto pausesBefore = window.pumpCallsOf(200ms);
    window.choose(Control::串口号组合框, 1);

    EXPECT_EQ(channel.closes() - closesBefore, 1);
    EXPECT_EQ(window.pumpCallsOf(200ms) - pausesBefore, 1U);
    // Connecting takes four opens, which makes the one caused by the choice the fifth.
    ASSERT_EQ(channel.opens(), 5);
    EXPECT_EQ(channel.openRecords().back().settings.portNumber, 7);
    EXPECT_TRUE(channel.isOpen());
    EXPECT_EQ(channel.sent().size(), sentBefore);
    EXPECT_TRUE(shown.empty());
    expectConnectedAtRest();
}

TEST_F(PortChoice, WhileConnectedAPortThatWillNotOpenLeavesTheLinkDisconnected) {
    connect();
    // Open number 5 is the reopen after the choice; the four before it belong to connecting and
    // still succeed.
    channel.refuseOpenNumber(5);
    window.choose(Control::串口号组合框, 1);
    ASSERT_EQ(messages(), std::vector<Text>{lit(literal::messageReopenFailed)});
    EXPECT_TRUE(shown[0].second.connected);  // markDisconnected runs after the answer
    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
    // The new number is stored before the reopen is tried and is not rolled back when that fails.
    EXPECT_EQ(channel.settings.portNumber, 7);
}

}  // namespace
}  // namespace dm::testkit
