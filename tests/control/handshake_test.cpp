// The connect toggle's connect half: the three-stage handshake, its three
// outcomes, and every way a connect fails, with its messages in order.
#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

using HandshakeTest = ControlFixture;

TEST_F(HandshakeTest, SucceedsShowingTheVersionAndTheParameters) {
    channel.paceAtLineSpeed(true);
    connect();

    expectConnectedAtRest();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(channel.sent(),
              (std::vector<Text>{lit(command::enterSetting), lit(command::versionQuery),
                                 lit(command::readParameters)}));
    EXPECT_EQ(text(Control::版本号编辑框), "V1.00\r\n");  // taken whole, line end included
    EXPECT_EQ(selected(Control::COM1波特率组合框), 3);
    EXPECT_EQ(selected(Control::COM2校验位组合框), 1);
    EXPECT_EQ(selected(Control::COM4校验位组合框), 0);
    EXPECT_EQ(text(Control::超时时间编辑框), "100");
    EXPECT_EQ(text(Control::接收数据文本框), parameterReply);
    EXPECT_EQ(text(Control::发送数据文本框), lit(command::readParameters));

    // Four reopens, each with its 200 ms pause, and the port left open.
    EXPECT_EQ(channel.opens(), 4);
    EXPECT_EQ(channel.closes(), 4);
    EXPECT_EQ(window.pumpCallsOf(200ms), 4U);
    EXPECT_TRUE(channel.isOpen());
    for (const auto& open : channel.openRecords()) {
        EXPECT_TRUE(open.succeeded);
        EXPECT_EQ(open.settings.portNumber, 3);
        EXPECT_EQ(open.settings.baudRate, 9600);
        EXPECT_EQ(open.settings.dataBits, 8);
        EXPECT_EQ(open.settings.stopBits, StopBits::one);
        EXPECT_EQ(open.settings.parity, Parity::none);
        EXPECT_TRUE(open.settings.checkParity);
    }
}

TEST_F(HandshakeTest, AVersionReplyOfAnyShapeIsTakenWhole) {
    channel.answer(lit(command::versionQuery), ScriptedReply::of("x,y \xB0\xE6\r\nz"));
    connect();
    EXPECT_EQ(text(Control::版本号编辑框), "x,y \xB0\xE6\r\nz");
}

TEST_F(HandshakeTest, AParameterReplyWithoutThePrefixStillConnectsAndChangesNoControl) {
    channel.answer(lit(command::readParameters), ScriptedReply::of("9600,odd\r\n"));
    connect();
    expectConnectedAtRest();
    EXPECT_EQ(selected(Control::COM1波特率组合框), -1);
    EXPECT_EQ(text(Control::超时时间编辑框), "");
    EXPECT_EQ(text(Control::接收数据文本框), "9600,odd\r\n");
}

TEST_F(HandshakeTest, AReplyWithoutSettingFailsInThatVeryPoll) {
    channel.answer(lit(command::enterSetting), ScriptedReply::of("OK\r\n"));
    ASSERT_TRUE(window.click(Control::连接按钮));

    ASSERT_EQ(messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    // While the message is up: already "连接", not yet enabled.
    const LinkView& during = shown[0].second;
    EXPECT_FALSE(during.connected);
    EXPECT_EQ(during.connectCaption, lit(literal::captionConnect));
    EXPECT_TRUE(during.allDisabled());

    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.sent(), std::vector<Text>{lit(command::enterSetting)});
    // The failure comes with the poll that sees the reply: the rest of the
    // wait's 100 polls are not waited out. How many polls the reply itself
    // takes depends on the machine's load.
    EXPECT_LT(window.pumpCallsOf(20ms), 100U);
}

TEST_F(HandshakeTest, ARefusedFirstOpenReportsThePortAndEndsDisconnected) {
    channel.refuseOpenNumber(1);
    ASSERT_TRUE(window.click(Control::连接按钮));

    ASSERT_EQ(messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    const LinkView& during = shown[0].second;
    EXPECT_FALSE(during.connected);
    EXPECT_EQ(during.connectCaption, lit(literal::captionConnect));
    EXPECT_TRUE(during.allDisabled());

    expectDisconnectedAtRest();
    EXPECT_TRUE(channel.sent().empty());
    EXPECT_EQ(channel.opens(), 1);
    EXPECT_EQ(window.pumpCallsOf(200ms), 1U);
}

TEST_F(HandshakeTest, APortAnotherProgramWorksOnIsRefusedAsOccupied) {
    // Another dualmaster program holds COM3, its port closed between two of
    // its exchanges: the connect is refused at once with the open-failure
    // message, whose third hint is the occupied port.
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    const ClaimResult held = otherProgram.claim(3);
    ASSERT_TRUE(held.held);
    ASSERT_TRUE(window.click(Control::连接按钮));

    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    expectDisconnectedAtRest();
    EXPECT_EQ(channel.opens(), 0);
    EXPECT_TRUE(channel.sent().empty());
}

TEST_F(HandshakeTest, TheWindowHoldsItsPortWhileConnectedAndLetsItGoOnDisconnect) {
    connect();
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    EXPECT_TRUE(otherProgram.claim(3).refused);
    ASSERT_TRUE(window.click(Control::连接按钮));  // 断开
    expectDisconnectedAtRest();
    EXPECT_TRUE(otherProgram.claim(3).held);
}

// --- the slow ones: each waits out 100 polls --------------------------------

TEST_F(HandshakeTest, SilenceToTheSettingCommandFailsAfterAHundredPolls) {
    channel.stayQuietOn(lit(command::enterSetting));
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_EQ(window.pumpCallsOf(20ms), 100U);
    EXPECT_EQ(channel.sent(), std::vector<Text>{lit(command::enterSetting)});
    expectDisconnectedAtRest();
}

TEST_F(HandshakeTest, SilenceToTheVersionQueryFails) {
    channel.stayQuietOn(lit(command::versionQuery));
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_EQ(channel.sent(),
              (std::vector<Text>{lit(command::enterSetting), lit(command::versionQuery)}));
    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
}

TEST_F(HandshakeTest, SilenceToTheParameterQueryStillConnects) {
    channel.stayQuietOn(lit(command::readParameters));
    connect();
    expectConnectedAtRest();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(selected(Control::COM1波特率组合框), -1);
    EXPECT_EQ(text(Control::超时时间编辑框), "");
    EXPECT_EQ(text(Control::接收数据文本框), "");
}

// A port that will not reopen for a stage: reported, marked disconnected,
// and the connect fails, for stage 3 as for the others (a link reported up
// on a closed port would be a failure shown as success).
class ReopenRefusedInStage : public ControlFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ReopenRefusedInStage, ReportsThePortThenTheFailedConnect) {
    const int stage = GetParam();
    channel.refuseOpenNumber(stage + 1);  // open 1 is the connect's own
    ASSERT_TRUE(window.click(Control::连接按钮));

    ASSERT_EQ(messages(), (std::vector<Text>{lit(literal::messageReopenFailed),
                                             lit(literal::messageConnectFailed)}));
    // "串口连接失败" comes before markDisconnected; the connect's own failure after it.
    EXPECT_EQ(shown[0].second.connectCaption, lit(literal::captionConnecting));
    EXPECT_EQ(shown[1].second.connectCaption, lit(literal::captionConnect));
    EXPECT_FALSE(shown[1].second.connected);
    EXPECT_TRUE(shown[1].second.allDisabled());

    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.sent().size(), static_cast<std::size_t>(stage - 1));
    EXPECT_EQ(channel.opens(), stage + 1);  // no stage after the failed one
}

INSTANTIATE_TEST_SUITE_P(Stages, ReopenRefusedInStage, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Stage" + std::to_string(info.param); });

}  // namespace
}  // namespace dm::testkit
