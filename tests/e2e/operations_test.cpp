/*
 * Exercises read, write and free send against the running instrument. A read fills the controls
 * from the instrument's reply, a write sends the controls' values as one line, and a free send
 * transmits the text of the send box. Tests put other values into the controls before a read, so
 * that a match afterwards must come from a new reply.
 */
#include "e2e_fixture.hpp"

namespace dm::e2e {
namespace {

TEST_F(EndToEnd, ReadShowsTheInstrumentsValuesAgain) {
    start({"--values", "2400,odd,4800,even,9600,none,57600,odd,10,20"});
    ASSERT_TRUE(window.click(Control::连接按钮));
    // Selections are list positions, speed and parity in turn: 2400 is 1 and odd is 1, 4800 is 2
    // and even is 2, 9600 is 3 and none is 0, 57600 is 6 and odd is 1.
    const ShownParameters instrumentValues{{1, 1, 2, 2, 3, 0, 6, 1}, "10", "20"};
    ASSERT_EQ(shown(), instrumentValues);
    show({{0, 0, 0, 0, 0, 0, 0, 0}, "5", "6"});
    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_EQ(shown(), instrumentValues);
    EXPECT_TRUE(connectedAtRest());
    EXPECT_TRUE(channel.isOpen()) << "a successful operation leaves the port open";
}

TEST_F(EndToEnd, WriteChangesTheInstrumentAndAReadBackShowsIt) {
    start();
    ASSERT_TRUE(window.click(Control::连接按钮));
    const ShownParameters written{{0, 1, 1, 2, 2, 0, 8, 1}, "300", "40"};
    show(written);
    ASSERT_TRUE(window.click(Control::设置按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_TRUE(window.messages().empty());
    EXPECT_EQ(text(Control::发送数据文本框),
              "+++@@@AAA=1200,odd,2400,even,4800,none,230400,odd,300,40\r\n");
    EXPECT_EQ(text(Control::接收数据文本框), "+++@@@AAA=ok\r\n");
    EXPECT_TRUE(instrument->logHas("values now 1200,odd,2400,even,4800,none,230400,odd,300,40"))
        << instrument->log();

    // Unlike the written values in all but a few places, so the read has to restore them.
    show({{3, 0, 3, 0, 3, 0, 3, 0}, "1", "2"});
    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_EQ(shown(), written);
}

TEST_F(EndToEnd, ReadWhileDisconnectedConnectsFirst) {
    start();
    ASSERT_TRUE(window.click(Control::读取按钮));
    EXPECT_TRUE(connectedAtRest());
    EXPECT_EQ(shown(), instrumentDefaults());
    const std::string log = instrument->log();
    std::size_t queries = 0;
    for (auto at = log.find("+++@@@AAA=?\\r\\n\": parameters"); at != std::string::npos;
         at = log.find("+++@@@AAA=?\\r\\n\": parameters", at + 1)) {
        ++queries;
    }
    EXPECT_EQ(queries, 2u) << "the handshake's query, then the read's own";
}

TEST_F(EndToEnd, FreeSendPutsTheLineOnTheWire) {
    start();
    ASSERT_TRUE(window.click(Control::连接按钮));
    window.userEdit(Control::发送数据文本框, "+++@@@AAA=Ver");
    logic->handle(WindowEvent::clicked,
                  Control::发送按钮);  // the hidden button, as the window runs it
    // The click returns before the reply is due, so events are pumped for up to 50 times 20 ms,
    // about a second. The box still holds the handshake's parameter line at first, which cannot
    // end the loop early.
    for (int i = 0; i < 50 && text(Control::接收数据文本框) != "V1.00\r\n"; ++i) {
        pumpFor(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(text(Control::接收数据文本框), "V1.00\r\n") << "the reply is shown when it comes";
    EXPECT_TRUE(instrument->logHas("received \"+++@@@AAA=Ver\\r\\n\": version"));
}

}  // namespace
}  // namespace dm::e2e
