// The window's own handlers: what its creation sets, the range guard of the
// two numeric boxes, and a close that sends nothing.
#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

class WindowCreation : public ControlFixture {
protected:
    // The ports and settings must be in place before the base SetUp, which creates the window and
    // so runs the handler that reads the one and overwrites the other. Each starting value differs
    // from the one expected later, for example 7 data bits against 8, so a setting that was never
    // assigned shows up.
    void SetUp() override {
        ports.names = {"USB-SERIAL CH340 (COM3)", "Communications Port (COM1)"};
        channel.settings = {9,    1200, 7, StopBits::two, Parity::even,
                            false};  // whatever a channel starts with
        ControlFixture::SetUp();
    }
};

TEST_F(WindowCreation, ListsThePortsAndGivesTheChannelItsLineSettingsWithoutOpeningIt) {
    // An item is the COM name cut from the port's description, paired with its number. The list
    // keeps the order in which the ports were named, without sorting, and the first entry is
    // selected, which is why the channel gets port 3 and not 1.
    EXPECT_EQ(window.state(Control::串口号组合框).items,
              (std::vector<std::pair<Text, std::int32_t>>{{"COM3", 3}, {"COM1", 1}}));
    EXPECT_EQ(selected(Control::串口号组合框), 0);
    const SerialSettings& s = channel.settings;
    EXPECT_EQ(s.portNumber, 3);
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, StopBits::one);
    EXPECT_EQ(s.parity, Parity::none);
    EXPECT_TRUE(s.checkParity);
    EXPECT_EQ(channel.opens(), 0);
    expectDisconnectedAtRest();
    // The parameter controls stay blank at creation. Their values come from the device, and
    // nothing has been read yet.
    EXPECT_EQ(selected(Control::COM1波特率组合框), -1);
    EXPECT_EQ(text(Control::超时时间编辑框), "");
}

class WindowCreationWithoutPorts : public ControlFixture {
protected:
    void SetUp() override {
        ports.names = {};
        ControlFixture::SetUp();
    }
};

TEST_F(WindowCreationWithoutPorts, LeavesTheListEmptyAndThePortNumberForTheChannelToTakeAsOne) {
    EXPECT_TRUE(window.state(Control::串口号组合框).items.empty());
    EXPECT_EQ(selected(Control::串口号组合框), -1);
    // With no item to select, -1 reaches the channel unchanged, so code that uses portNumber has
    // to expect it.
    EXPECT_EQ(channel.settings.portNumber, -1);
}

using WindowClose = ControlFixture;

// A close is no disconnect: the working command is not sent and isConnected stays true, unlike
// after a click on the connect button.
TEST_F(WindowClose, WhileConnectedSendsNothingAndLeavesTheFlag) {
    connect();
    const std::size_t sentBefore = channel.sent().size();
    window.destroy();
    // Pumping on after the close gives work still pending the chance to send or to touch the
    // window before the checks.
    window.pumpFor(100ms);
    EXPECT_EQ(channel.sent().size(), sentBefore);
    EXPECT_TRUE(logic->isConnected());
    EXPECT_EQ(window.touchesAfterDestroy(), 0);
}

// --- the range guard ----------------------------------------------------------

struct ClampCase {
    const char* what;
    Text entered;
    Text shown;
    int textChangedEvents;  // 2: the guard's setText ran it once more, nested
};
void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.what; }

class ClampField : public ControlFixture, public ::testing::WithParamInterface<ClampCase> {
protected:
    // The event count shows whether the guard rewrote the text. For 20000 the edit raises one
    // event and the guard's 10000 a second; text within the range must stay at one, so it is not
    // even rewritten with the same value.
    void expectClamped(Control box, int eventsBefore) {
        EXPECT_EQ(text(box), GetParam().shown) << controlName(box);
        EXPECT_EQ(window.textChanges(box) - eventsBefore, GetParam().textChangedEvents)
            << controlName(box);
    }
};

TEST_P(ClampField, TypedOrPastedKeepsBothBoxesWithinZeroToTenThousand) {
    for (const Control box : {Control::超时时间编辑框, Control::轮询间隔编辑框}) {
        const int before = window.textChanges(box);
        window.userEdit(box, GetParam().entered);
        expectClamped(box, before);
    }
}

// The guard hangs on the text change itself, so values set by code pass through it just as typed
// ones do.
TEST_P(ClampField, SetByTheLogicIsGuardedTheSameWay) {
    for (const Control box : {Control::超时时间编辑框, Control::轮询间隔编辑框}) {
        const int before = window.textChanges(box);
        window.setText(box, GetParam().entered);
        expectClamped(box, before);
    }
}

// Text is replaced only when its number lies outside 0 to 10000, so 007 and 12abc stand as
// entered. In the last case, wrapping to 32 bits would turn -4294967295 into 1, which is within
// the range; judged by its size it becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClampField,
    ::testing::Values(ClampCase{"AboveTheRange", "20000", "10000", 2},
                      ClampCase{"TheUpperLimit", "10000", "10000", 1},
                      ClampCase{"TheLowerLimit", "0", "0", 1}, ClampCase{"Negative", "-5", "0", 2},
                      ClampCase{"LoneMinus", "-", "-", 1}, ClampCase{"Empty", "", "", 1},
                      ClampCase{"LeadingZeros", "007", "007", 1},
                      ClampCase{"LettersAfterDigits", "12abc", "12abc", 1},
                      ClampCase{"FullWidthDigits", "\xA3\xB2\xA3\xB0\xA3\xB0\xA3\xB0\xA3\xB0",
                                "10000", 2},
                      // Beyond 32 bits the number still counts by its size: textToInteger
                      // would wrap 4294967296 to 0 and leave it standing.
                      ClampCase{"TwoToThe32", "4294967296", "10000", 2},
                      ClampCase{"TwoToThe32PlusOne", "4294967297", "10000", 2},
                      ClampCase{"BeyondSixtyFourBits", "99999999999999999999999", "10000", 2},
                      ClampCase{"BelowThe32BitRange", "-4294967295", "0", 2}),
    [](const auto& info) { return std::string(info.param.what); });

using ClampFromTheDevice = ControlFixture;

TEST_F(ClampFromTheDevice, AParameterReplyOutOfRangeIsShownClampedAndWrittenBackSo) {
    // The reply has to be set before connect(), whose last step reads the parameters. The guard
    // then turns 20000 into 10000 and -3 into 0 as the boxes are filled, and the write takes its
    // values from the boxes, not from the reply.
    channel.answer(
        lit(command::readParameters),
        ScriptedReply::of("+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,20000,-3\r\n"));
    connect();
    EXPECT_EQ(text(Control::超时时间编辑框), "10000");
    EXPECT_EQ(text(Control::轮询间隔编辑框), "0");
    ASSERT_TRUE(window.click(Control::设置按钮));
    EXPECT_EQ(channel.sent().back(),
              "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,10000,0\r\n");
}

}  // namespace
}  // namespace dm::testkit
