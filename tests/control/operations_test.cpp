// Read, write and free send: their commands, their captions, the connect
// they run first on a link that is down, and each of their failures.
#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

using OperationsTest = ControlFixture;

// Four pairs of baud rate and parity come first, then the timeout and the poll interval: ten
// fields after the equals sign, separated by commas and closed by one line end.
constexpr TextView writeExample = "+++@@@AAA=9600,none,4800,odd,2400,even,1200,none,100,50\r\n";

// The indices follow the order of parameterControls, a baud rate and then its parity for each of
// the four pairs. An index of -1 leaves that box without a selection.
void selectAll(InMemoryWindow& window, const std::array<std::int32_t, 8>& indices) {
    for (std::size_t field = 0; field < indices.size(); ++field) {
        window.selectItem(parameterControls[field], indices[field]);
    }
}

TEST_F(OperationsTest, AReadAppliesTheDevicesParameters) {
    connect();
    // The new answer is set after connect(), which has already applied the usual reply. The
    // selections checked below differ from those, so only this read can have made them.
    channel.answer(
        lit(command::readParameters),
        ScriptedReply::of("+++@@@AAA=19200,even,9600,none,230400,odd,1200,even,300,20\r\n"));
    // The count is taken after the connect, so that only the read's own 200ms pause is left in the
    // difference.
    const auto pausesBefore = window.pumpCallsOf(200ms);
    ASSERT_TRUE(window.click(Control::读取按钮));

    expectConnectedAtRest();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(channel.sent().back(), lit(command::readParameters));
    // The baud rate list rises from 1200 at index 0, so 9600 is 3 and 19200 is 4. The parity list
    // runs none, odd, even, which puts even at 2.
    EXPECT_EQ(selected(Control::COM1波特率组合框), 4);
    EXPECT_EQ(selected(Control::COM1校验位组合框), 2);
    EXPECT_EQ(selected(Control::COM3波特率组合框), 8);
    EXPECT_EQ(text(Control::超时时间编辑框), "300");
    EXPECT_EQ(window.pumpCallsOf(200ms) - pausesBefore, 1U);
    EXPECT_TRUE(channel.isOpen());
}

TEST_F(OperationsTest, AReadWhoseReplyLacksThePrefixSucceedsAndChangesNothing) {
    connect();
    channel.answer(lit(command::readParameters), ScriptedReply::of("19200,even\r\n"));
    ASSERT_TRUE(window.click(Control::读取按钮));
    expectConnectedAtRest();
    EXPECT_TRUE(shown.empty());
    // Index 3 is the 9600 that the connect applied. Had the reply been parsed without its prefix,
    // 19200 would have moved the selection to 4.
    EXPECT_EQ(selected(Control::COM1波特率组合框), 3);
    EXPECT_EQ(text(Control::接收数据文本框), "19200,even\r\n");
}

TEST_F(OperationsTest, AWriteSendsTheControlsAsTheExampleCommand) {
    connect();
    // Read in pairs, 3 and 0 give 9600,none, then 2 and 1 give 4800,odd, 1 and 2 give 2400,even,
    // and 0 and 0 give 1200,none, as in writeExample.
    selectAll(window, {3, 0, 2, 1, 1, 2, 0, 0});
    window.setText(Control::超时时间编辑框, "100");
    window.setText(Control::轮询间隔编辑框, "50");
    ASSERT_TRUE(window.click(Control::设置按钮));

    EXPECT_EQ(channel.sent().back(), writeExample);
    EXPECT_EQ(text(Control::发送数据文本框), writeExample);
    EXPECT_EQ(text(Control::接收数据文本框), "OK\r\n");  // any answer acknowledges
    EXPECT_TRUE(shown.empty());
    expectConnectedAtRest();
}

TEST_F(OperationsTest, AWriteKeepsTheCommasOfEmptyFields) {
    connect();
    // The -1 clears the second pair's parity, which leaves 4800,,1200 in the command, and the
    // empty timeout leaves even,,50. All nine commas stay, so each later value keeps its position.
    selectAll(window, {3, 0, 2, -1, 0, 1, 1, 2});
    window.setText(Control::超时时间编辑框, "");
    window.setText(Control::轮询间隔编辑框, "50");
    ASSERT_TRUE(window.click(Control::设置按钮));
    EXPECT_EQ(channel.sent().back(), "+++@@@AAA=9600,none,4800,,1200,odd,2400,even,,50\r\n");
}

// The send returns without waiting for an answer, so the receive box is checked twice: empty
// straight after the send, then filled once the reply has come in through the pump.
TEST_F(OperationsTest, AFreeSendPutsTheBoxAndALineEndOnTheLine) {
    connect();
    window.setText(Control::接收数据文本框, "old reply");
    window.setText(Control::发送数据文本框, "abc");
    runFreeSend();
    EXPECT_EQ(channel.sent().back(), "abc\r\n");
    EXPECT_EQ(text(Control::接收数据文本框), "");  // emptied; no wait for the answer
    expectConnectedAtRest();
    // The answer is assembled and shown on its own.
    EXPECT_TRUE(window.pumpUntil([&] { return text(Control::接收数据文本框) == "OK\r\n"; }, 3s));
}

TEST_F(OperationsTest, AFreeSendAddsTheLineEndWhateverTheLineEndCheckBoxShows) {
    connect();
    window.setText(Control::发送数据文本框, "abc");
    const bool startsChecked = window.state(Control::回车换行选择框).checked;
    // Each pass flips the box from the state before it. If it starts unchecked, the passes run
    // checked, unchecked, checked, so both states are tried whatever the start.
    for (const bool checked : {!startsChecked, startsChecked, !startsChecked}) {
        window.setChecked(Control::回车换行选择框, checked);
        runFreeSend();
        EXPECT_EQ(channel.sent().back(), "abc\r\n") << "checked: " << checked;
        expectConnectedAtRest();
    }
}

// The empty text is noticed only after the port has been closed, paused for 200ms and opened
// again. The receive box keeps its text here, whereas a send that has something to put on the line
// empties it.
TEST_F(OperationsTest, AFreeSendOfAnEmptyBoxSendsNothingButStillReopensThePort) {
    connect();
    window.setText(Control::发送数据文本框, "");
    window.setText(Control::接收数据文本框, "kept");
    const std::size_t sentBefore = channel.sent().size();
    const int opensBefore = channel.opens();
    const int closesBefore = channel.closes();
    const auto pausesBefore = window.pumpCallsOf(200ms);
    runFreeSend();
    EXPECT_EQ(channel.sent().size(), sentBefore);
    EXPECT_EQ(text(Control::接收数据文本框), "kept");
    EXPECT_EQ(channel.opens() - opensBefore, 1);
    EXPECT_EQ(channel.closes() - closesBefore, 1);
    EXPECT_EQ(window.pumpCallsOf(200ms) - pausesBefore, 1U);
    expectConnectedAtRest();
}

TEST_F(OperationsTest, AFreeSendWhosePortWillNotReopenSendsNothingAndComesToRest) {
    connect();
    window.setText(Control::发送数据文本框, "abc");
    channel.refuseOpenNumber(channel.opens() + 1);
    const std::size_t sentBefore = channel.sent().size();
    runFreeSend();
    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageReopenFailed)});
    // The view stored with a message shows the window while that message was up. The sending
    // caption proves that the port was reported from within the operation, before it came to rest.
    EXPECT_EQ(shown[0].second.sendCaption, lit(literal::captionSending));
    EXPECT_EQ(channel.sent().size(), sentBefore);
    // A failed reopen costs the link: a send started while connected ends disconnected.
    expectDisconnectedAtRest();
}

// Each operation on a link that is down runs the whole connect first, then
// itself in full.
struct FirstConnectCase {
    const char* what;
    Control button;
    Text lastSent;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case's name in its
// reports instead of the bytes of the struct.
void PrintTo(const FirstConnectCase& c, std::ostream* out) { *out << c.what; }

class OperationWhileDisconnected : public ControlFixture,
                                   public ::testing::WithParamInterface<FirstConnectCase> {};

TEST_P(OperationWhileDisconnected, ConnectsFirstThenRunsInFull) {
    window.setText(Control::发送数据文本框, "typed text");  // the connect's commands replace it
    logic->handle(WindowEvent::clicked, GetParam().button);

    // ASSERT ends the test on any other count, since the lines below index up to element 3.
    ASSERT_EQ(channel.sent().size(), 4U);
    EXPECT_EQ(sentSince(0)[0], lit(command::enterSetting));
    EXPECT_EQ(sentSince(0)[1], lit(command::versionQuery));
    EXPECT_EQ(sentSince(0)[2], lit(command::readParameters));
    EXPECT_EQ(sentSince(0)[3], GetParam().lastSent);
    EXPECT_TRUE(shown.empty());
    // The operation's own reopen is one of the five. The other four belong to the connect: its
    // first open and a reopen for each of its three commands.
    EXPECT_EQ(channel.opens(), 5);
    expectConnectedAtRest();
}

// The last argument names each case. GoogleTest accepts only letters, digits and underscores
// there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationWhileDisconnected,
    ::testing::Values(
        // The read queries twice.
        FirstConnectCase{"Read", Control::读取按钮, lit(command::readParameters)},
        // The write sends back what the connect has just shown (the line end
        // of the reply's last item is not part of the poll interval's box).
        FirstConnectCase{"Write", Control::设置按钮,
                         "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n"},
        // The free send sends the parameter query as the box holds it.
        FirstConnectCase{"FreeSend", Control::发送按钮, lit(command::readParameters) + "\r\n"}),
    [](const auto& info) { return std::string(info.param.what); });

class OperationWhenTheConnectFails : public ControlFixture,
                                     public ::testing::WithParamInterface<Control> {};

// The captions stored with the message are those at rest, so an operation puts up its running
// caption only after the connect has succeeded.
TEST_P(OperationWhenTheConnectFails, ShowsNothingFurther) {
    channel.refuseOpenNumber(1);
    logic->handle(WindowEvent::clicked, GetParam());
    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    EXPECT_EQ(shown[0].second.readCaption, lit(literal::captionRead));
    EXPECT_EQ(shown[0].second.writeCaption, lit(literal::captionWrite));
    EXPECT_EQ(shown[0].second.sendCaption, lit(literal::captionSend));
    // The refused attempt counts as an open too, and there is no second try.
    EXPECT_EQ(channel.opens(), 1);
    EXPECT_TRUE(channel.sent().empty());
    expectDisconnectedAtRest();
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationWhenTheConnectFails,
                         ::testing::Values(Control::读取按钮, Control::设置按钮, Control::发送按钮),
                         [](const auto& info) {
                             return std::string(info.param == Control::读取按钮   ? "Read"
                                                : info.param == Control::设置按钮 ? "Write"
                                                                                  : "FreeSend");
                         });

// --- the slow ones: read and write wait out 100 polls -----------------------

struct ExchangeCase {
    const char* what;
    Control button;
    // A pointer to member lets one test body check the read caption in one case and the write
    // caption in the other.
    Text LinkView::*caption;  // the button's caption as the view holds it
    Text runningCaption;
    Text command;  // what the device stays silent on
};
void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.what; }

class ExchangeFailure : public ControlFixture, public ::testing::WithParamInterface<ExchangeCase> {
protected:
    // The base fixture has to be set up before connect() can use its window and channel.
    // Connecting here keeps the handshake out of the failures that the tests provoke afterwards.
    void SetUp() override {
        ControlFixture::SetUp();
        connect();
    }
};

// A silent write is reported with the same messageReadFailed as a silent read. The message comes
// up while the link still counts as connected, and the reset follows it.
TEST_P(ExchangeFailure, SilenceIsReportedWithTheReadsTextThenTheLinkIsReset) {
    if (GetParam().command.empty()) {
        channel.answerOthersWith(std::nullopt);  // the write command, whatever it is
    } else {
        channel.stayQuietOn(GetParam().command);
    }
    const auto start = window.clock().now();
    ASSERT_TRUE(window.click(GetParam().button));
    // 100 polls in at least 2000ms make 20ms for each. It is a lower bound because the pause of
    // the reopen comes on top.
    EXPECT_GE(window.clock().now() - start, 2000ms);

    ASSERT_EQ(messages(), std::vector<Text>{lit(literal::messageReadFailed)});
    const LinkView& during = shown[0].second;
    EXPECT_TRUE(during.allDisabled());
    EXPECT_TRUE(during.connected);
    EXPECT_EQ(during.*GetParam().caption, GetParam().runningCaption);
    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
}

// Nothing is sent when the reopen fails, yet the operation still goes through its polls and then
// reports the missing answer as well. One failure therefore gives two messages, in this order.
TEST_P(ExchangeFailure, APortThatWillNotReopenIsReportedAndTheWaitRunsOut) {
    channel.refuseOpenNumber(channel.opens() + 1);
    const std::size_t sentBefore = channel.sent().size();
    ASSERT_TRUE(window.click(GetParam().button));
    ASSERT_EQ(messages(), (std::vector<Text>{lit(literal::messageReopenFailed),
                                             lit(literal::messageReadFailed)}));
    // markDisconnected ran between the two messages.
    EXPECT_FALSE(shown[1].second.connected);
    EXPECT_EQ(shown[1].second.connectCaption, lit(literal::captionConnect));
    // The connect caption is already back at rest here, but the buttons stay disabled until the
    // operation itself has ended.
    EXPECT_TRUE(shown[1].second.allDisabled());
    EXPECT_EQ(channel.sent().size(), sentBefore);
    expectDisconnectedAtRest();
}

// The write has no command of its own here because its text depends on the controls. The empty
// Text makes the silence test mute every command that has no answer set for it.
INSTANTIATE_TEST_SUITE_P(
    ReadAndWrite, ExchangeFailure,
    ::testing::Values(ExchangeCase{"Read", Control::读取按钮, &LinkView::readCaption,
                                   lit(literal::captionReading), lit(command::readParameters)},
                      ExchangeCase{"Write", Control::设置按钮, &LinkView::writeCaption,
                                   lit(literal::captionWriting), Text()}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace dm::testkit
