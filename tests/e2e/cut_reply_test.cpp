#include "e2e_fixture.hpp"

namespace dm::e2e {
namespace {

constexpr const char* parameterLine =
    "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A parameter reply padded to 300 bytes is cut at 250, inside the filler
// after its line end. The parameters end at that line end: the filler shows
// in the receive box only, and the next write is one line on the wire.
TEST_F(EndToEnd, TheFillerOfACutBurstNeverGoesBackToTheInstrument) {
    start({"--fault", "long-burst", "--burst-length", "300"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    ASSERT_EQ(text(Control::接收数据文本框).size(), 250u);
    EXPECT_EQ(text(Control::轮询间隔编辑框), "200");
    EXPECT_EQ(shown(), instrumentDefaults());

    ASSERT_TRUE(window.click(Control::设置按钮));
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(text(Control::发送数据文本框), parameterLine);
    EXPECT_EQ(text(Control::接收数据文本框), "+++@@@AAA=ok\r\n");
    const std::string log = instrument->log();
    EXPECT_EQ(occurrences(log, "received \""), 4u) << "setting, Ver, ? and the write: " << log;
    EXPECT_EQ(occurrences(log, "values now 9600,none,19200,even,38400,odd,115200,none,1000,200"),
              1u)
        << log;
    EXPECT_FALSE(instrument->logHas("not a command")) << log;
}

}  // namespace
}  // namespace dm::e2e
