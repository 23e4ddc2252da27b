#include <chrono>
#include <span>

#include "e2e_fixture.hpp"

namespace dm::e2e {
namespace {

using std::chrono::milliseconds;

TEST_F(EndToEnd, SilentInstrumentFailsTheConnect) {
    start({"--fault", "silent"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_TRUE(instrument->logHas("received \"+++@@@AAA=setting\\r\\n\": silent"));
    EXPECT_FALSE(instrument->logHas("+++@@@AAA=Ver")) << "the handshake stops at stage 1";
}

TEST_F(EndToEnd, OkToTheSettingCommandFailsTheConnect) {
    start({"--fault", "ok-to-setting"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_EQ(text(Control::接收数据文本框), "OK\r\n");
    EXPECT_FALSE(instrument->logHas("+++@@@AAA=Ver"));
}

TEST_F(EndToEnd, ClosedSettingWindowFailsTheConnect) {
    start({"--setting-window", "1"});
    ASSERT_TRUE(pumpUntilLogged("setting window over")) << instrument->log();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_TRUE(instrument->logHas("setting window closed: ignored")) << instrument->log();
}

TEST_F(EndToEnd, PortThatIsGoneFailsToOpen) {
    start();
    ASSERT_EQ(instrument->stop(), 0) << "stops cleanly on SIGTERM";
    EXPECT_FALSE(std::filesystem::exists(linkFolder / "com900")) << "its link goes with it";
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    window.dropDown(Control::串口号组合框);
    EXPECT_TRUE(window.state(Control::串口号组合框).items.end() ==
                std::find_if(window.state(Control::串口号组合框).items.begin(),
                             window.state(Control::串口号组合框).items.end(),
                             [](const auto& item) { return item.second == 900; }))
        << "nor is it listed any more";
}

TEST_F(EndToEnd, PortHeldByAnotherProcessFailsToOpen) {
    start();
    PortHolder holder(instrument->terminalPath(), folder.path() / "holder.log");
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    EXPECT_TRUE(disconnectedAtRest());

    EXPECT_EQ(holder.release(), 0);
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest()) << "free again once the other program lets go";
}

TEST_F(EndToEnd, HangUpInTheMiddleOfAReplyClosesThePort) {
    start({"--fault", "hang-up"});
    // Stage 3 always ends the handshake in success; half a parameter reply
    // has come before the line went away.
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    // How much of the half reply crosses before the line goes away is the
    // kernel's business; none of it may be made up or shown twice.
    const Text halfReply = "+++@@@AAA=9600,none,19200,even,";
    const Text shown = text(Control::接收数据文本框);
    EXPECT_TRUE(shown.starts_with("+++@@@AAA=") && halfReply.starts_with(shown)) << shown;
    EXPECT_EQ(instrument->process().waitForExit(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(instrument->logHas("hanging up"));
    pumpFor(milliseconds(100));
    EXPECT_FALSE(channel.isOpen()) << "closed on the read error, not left spinning on it";

    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_EQ(window.messages(), (std::vector<Text>{lit(literal::messageReopenFailed),
                                                    lit(literal::messageReadFailed)}));
    EXPECT_TRUE(disconnectedAtRest());
}

// The user opens the port list, the device goes away, and the user picks it
// from the list as it was shown.
TEST_F(EndToEnd, PortGoneBetweenTheRefreshAndTheChoiceLeavesTheLinkDisconnected) {
    start();
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_TRUE(connectedAtRest());
    VirtualInstrument unplugged(linkFolder, {}, 901);
    ASSERT_TRUE(unplugged.ready()) << unplugged.log();
    window.dropDown(Control::串口号组合框);
    const std::int32_t goneIndex = listIndexOf(901);
    ASSERT_GE(goneIndex, 0);

    window.setEventHandler([&](WindowEvent event, std::optional<Control> control) {
        logic->handle(event, control);
        if (event == WindowEvent::listAboutToDropDown) {
            unplugged.stop();  // after the refresh, before the choice
        }
    });
    window.choose(Control::串口号组合框, goneIndex);
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageReopenFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_FALSE(channel.isOpen());

    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(window.messages(), (std::vector<Text>{lit(literal::messageReopenFailed),
                                                    lit(literal::messageOpenFailed)}))
        << "the gone port stays chosen until the user picks another";
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_TRUE(instrument->logHas("+++@@@AAA=setting")) << "the first port was used before";
}

// The window is closed while a reply is coming in, right after its first
// bytes have started its silence: nothing is published, and the read ends
// without touching the gone window or sending anything more.
TEST_F(EndToEnd, ClosingWhileAReplyIsCollectedEndsItWithoutPublishing) {
    start();
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_TRUE(connectedAtRest());
    const auto deliver = channel.bytesReceived;
    channel.bytesReceived = [&](std::span<const std::uint8_t> bytes) {
        deliver(bytes);
        // Closed between two deliveries, as a close event can come; the
        // silence cannot have run out within one.
        window.destroy();
    };
    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_FALSE(window.windowExists());
    // The rest of the reply still comes in on the open port; it is not
    // published either.
    pumpFor(milliseconds(200));
    EXPECT_EQ(window.touchesAfterDestroy(), 0);
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(window.state(Control::接收数据文本框).text, "") << "nothing was published";
    const std::string log = instrument->log();
    EXPECT_EQ(log.rfind("received \""), log.rfind("received \"+++@@@AAA=?"))
        << "the read's query was the last command\n"
        << log;
}

}  // namespace
}  // namespace dm::e2e
