#include "e2e_fixture.hpp"

namespace dm::e2e {
namespace {

constexpr const char* parameterReply =
    "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n";

// Replies are framed by 76 to 80 ms of silence on the line. The gap leaves
// room for the instrument to wake late from its pause.
TEST_F(EndToEnd, GapShorterThanTheFramingKeepsTheReplyWhole) {
    start({"--fault", "gap", "--gap-ms", "20"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_EQ(text(Control::接收数据文本框), parameterReply);
    EXPECT_EQ(shown(), instrumentDefaults());
}

// The gap is far longer than the 80 ms of framing: on a loaded machine each
// of the 20 ticks may overrun its 4 ms, and framing then takes several
// hundred milliseconds, which a gap of 150 ms did not outlast.
TEST_F(EndToEnd, GapLongerThanTheFramingSplitsTheReply) {
    start({"--fault", "gap", "--gap-ms", "1000"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    // The first half was a reply of its own and was parsed; the second half
    // arrives as a reply of its own and replaces it in the receive box.
    for (int i = 0;
         i < 250 && text(Control::接收数据文本框) != "38400,odd,115200,none,1000,200\r\n"; ++i) {
        pumpFor(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(text(Control::接收数据文本框), "38400,odd,115200,none,1000,200\r\n");
    EXPECT_EQ(window.state(Control::COM1波特率组合框).selected, 3);
    EXPECT_EQ(window.state(Control::COM2校验位组合框).selected, 2);
}

TEST_F(EndToEnd, BurstLongerThan250BytesKeepsItsFirst250) {
    start({"--fault", "long-burst", "--burst-length", "300"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    const Text received = text(Control::接收数据文本框);
    EXPECT_EQ(received.size(), 250u);
    EXPECT_TRUE(received.starts_with(parameterReply));
    EXPECT_EQ(window.state(Control::COM4波特率组合框).selected, 7);
}

TEST_F(EndToEnd, ReplyWithoutThePrefixChangesNoControl) {
    start({"--fault", "no-prefix"});
    const ShownParameters before = shown();
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_EQ(text(Control::接收数据文本框),
              "9600,none,19200,even,38400,odd,115200,none,1000,200\r\n");
    EXPECT_EQ(shown(), before);
}

TEST_F(EndToEnd, GarbageBytesReachTheReplyWithoutItsZeros) {
    start({"--fault", "garbage"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_EQ(text(Control::版本号编辑框), std::string("\xff\x80\x1b~?\x7f") + "V1.00\r\n");
    EXPECT_EQ(shown(), instrumentDefaults())
        << "the garbage joins the first item, which holds 9600";
}

// Seven values where ten belong: the first seven are shown, the three
// controls beyond them keep what they showed, and a write sends that mix.
TEST_F(EndToEnd, FewerThanTenValuesLeaveTheControlsBeyondThemAlone) {
    start({"--fault", "few-values", "--few-values", "7"});
    show({{0, 1, 0, 1, 0, 1, 0, 2}, "12", "34"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_EQ(text(Control::接收数据文本框), "+++@@@AAA=9600,none,19200,even,38400,odd,115200\r\n");
    EXPECT_EQ(shown(), (ShownParameters{{3, 0, 4, 2, 5, 1, 7, 2}, "12", "34"}));

    ASSERT_TRUE(window.click(Control::设置按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_TRUE(instrument->logHas("values now 9600,none,19200,even,38400,odd,115200,even,12,34"))
        << instrument->log();
}

}  // namespace
}  // namespace dm::e2e
