/*
 * Clicks through connecting and disconnecting in the window while an instrument answers at the
 * other end, then compares both sides: what the window's boxes hold and what the instrument
 * logged. One button does both jobs, so a test's second click disconnects. The boxes for sent and
 * received data show only the latest exchange, and the log is what proves the earlier steps.
 */
#include "e2e_fixture.hpp"

namespace dm::e2e {
namespace {

TEST_F(EndToEnd, ConnectRunsTheHandshakeAndShowsVersionAndValues) {
    start();  // the instrument's power-up setting window of 5 s is open
    // Taken before the click, so that the comparison below proves the values came with the
    // connection and were not on display from the start.
    const ShownParameters before = shown();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(text(Control::版本号编辑框), "V1.00\r\n");
    EXPECT_NE(shown(), before);
    EXPECT_EQ(shown(), instrumentDefaults());
    EXPECT_EQ(text(Control::接收数据文本框),
              "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n");
    EXPECT_EQ(text(Control::发送数据文本框), "+++@@@AAA=?\r\n");
    const std::string log = instrument->log();
    const auto setting = log.find("received \"+++@@@AAA=setting\\r\\n\": setting mode");
    const auto version = log.find("received \"+++@@@AAA=Ver\\r\\n\": version");
    const auto query = log.find("received \"+++@@@AAA=?\\r\\n\": parameters");
    // Each find must succeed before the order is compared: npos is the largest value, so a missing
    // entry could otherwise pass as the later one.
    ASSERT_NE(setting, std::string::npos) << log;
    ASSERT_NE(version, std::string::npos) << log;
    ASSERT_NE(query, std::string::npos) << log;
    EXPECT_LT(setting, version);
    EXPECT_LT(version, query);
}

TEST_F(EndToEnd, DisconnectReturnsTheInstrumentToWorkingMode) {
    start();
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_TRUE(connectedAtRest());
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(text(Control::发送数据文本框), "+++@@@AAA=working\r\n");
    EXPECT_EQ(text(Control::接收数据文本框), "+++@@@AAA=working ok\r\n");
    EXPECT_TRUE(instrument->logHas("received \"+++@@@AAA=working\\r\\n\": working mode"))
        << instrument->log();
    EXPECT_FALSE(channel.isOpen()) << "a disconnect closes the port";
}

TEST_F(EndToEnd, ReconnectAfterTheSettingWindowFails) {
    // The device takes the setting command only in its power-up window, so a
    // disconnect (back to working mode) cannot be undone once it has closed.
    start({"--setting-window", "2"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_TRUE(disconnectedAtRest());
    // Without this wait the next click could still fall inside the open window, and the connection
    // would succeed.
    ASSERT_TRUE(pumpUntilLogged("setting window over")) << instrument->log();
    ASSERT_TRUE(window.click(Control::连接按钮));
    // The whole list is compared, so a second message would fail the test as well.
    EXPECT_EQ(window.messages(), std::vector<Text>{lit(literal::messageConnectFailed)});
    EXPECT_TRUE(disconnectedAtRest());
    EXPECT_TRUE(instrument->logHas("setting window closed: ignored")) << instrument->log();
}

}  // namespace
}  // namespace dm::e2e
