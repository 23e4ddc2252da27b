// The link's states as the user sees them: captions, the four buttons and
// isConnected, observed from inside the waits of each transition.
#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

using LinkStatesTest = ControlFixture;

// Each view is armed before the call that starts the transition, because connect() and click()
// return only once the operation has ended and could no longer be observed from inside.
TEST_F(LinkStatesTest, WalksDisconnectedConnectingConnectedRunningDisconnectingDisconnected) {
    expectDisconnectedAtRest();

    LinkView connecting;
    observeAfter(100ms, connecting);
    connect();
    // The flag is already true while the caption still says connecting, so isConnected alone
    // doesn't tell that the handshake is complete.
    EXPECT_TRUE(connecting.connected);
    EXPECT_EQ(connecting.connectCaption, lit(literal::captionConnecting));
    EXPECT_TRUE(connecting.allDisabled());
    expectConnectedAtRest();

    LinkView running;
    observeAfter(100ms, running);
    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_TRUE(running.connected);
    EXPECT_EQ(running.connectCaption, lit(literal::captionDisconnect));
    EXPECT_EQ(running.readCaption, lit(literal::captionReading));
    EXPECT_TRUE(running.allDisabled());
    expectConnectedAtRest();

    // isConnected is false from the moment of the click.
    LinkView disconnecting;
    observeAfter(100ms, disconnecting);
    const int opensBefore = channel.opens();
    const int closesBefore = channel.closes();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_FALSE(disconnecting.connected);
    EXPECT_EQ(disconnecting.connectCaption, lit(literal::captionDisconnect));
    EXPECT_TRUE(disconnecting.allDisabled());

    expectDisconnectedAtRest();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(channel.sent().back(), lit(command::backToWorking));
    EXPECT_EQ(text(Control::发送数据文本框), lit(command::backToWorking));
    // One reopen for the working command, then markDisconnected closes the port.
    EXPECT_EQ(channel.opens() - opensBefore, 1);
    // A reopen is one close and one open. With the final close by markDisconnected that makes 1 +
    // 1 = 2 closes against a single open.
    EXPECT_EQ(channel.closes() - closesBefore, 2);
    EXPECT_FALSE(channel.isOpen());
}

// The missing answer costs the full wait of at least 2000ms but raises no message, unlike a silent
// read or write, which reports it.
TEST_F(LinkStatesTest, DisconnectingFromASilentDeviceStillEndsDisconnected) {
    connect();
    channel.stayQuietOn(lit(command::backToWorking));
    const auto start = window.clock().now();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_GE(window.clock().now() - start, 2000ms);
    EXPECT_EQ(channel.sent().back(), lit(command::backToWorking));
    EXPECT_EQ(text(Control::发送数据文本框), lit(command::backToWorking));
    EXPECT_TRUE(shown.empty());
    expectDisconnectedAtRest();
    EXPECT_FALSE(channel.isOpen());
}

TEST_F(LinkStatesTest, ADisconnectWhosePortWillNotReopenOnlyReportsThePort) {
    connect();
    // Opens are numbered from the channel's first one, so opens() + 1 picks the next attempt,
    // which is the reopen for the working command.
    channel.refuseOpenNumber(channel.opens() + 1);
    const std::size_t sentBefore = channel.sent().size();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(messages(), std::vector<Text>{lit(literal::messageReopenFailed)});
    EXPECT_EQ(channel.sent().size(), sentBefore);  // the working command met a closed port
    // The box shows the command although it never reached the line, so its text is no proof of
    // sending.
    EXPECT_EQ(text(Control::发送数据文本框), lit(command::backToWorking));
    expectDisconnectedAtRest();
}

}  // namespace
}  // namespace dm::testkit
