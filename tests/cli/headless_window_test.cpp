/*
 * Checks that a window without a screen behaves towards its caller like the real one: controls
 * hold text, items and a selection, and changes are told through an event sink. The fixture hooks
 * up the sink before creating the window and records events in order, so tests can check both
 * state and notifications. Messages, sent commands and replies reach a caller through separate
 * callbacks. A shared flag stands for the user closing the window, and once it is set the window
 * takes no more clicks.
 */
#include "headless_window.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/literals.hpp"

namespace dm::cli {
namespace {

class HeadlessWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // The sink has to be in place before create(), or the created event would be lost and the
        // first test would fail.
        window.setEventSink([this](WindowEvent event, std::optional<Control> control) {
            events.emplace_back(event, control);
        });
        window.create();
    }

    // Declared before the window, which is built with it and goes on watching it: a test sets the
    // flag later and the window sees the change.
    std::atomic<bool> closeRequest{false};
    HeadlessWindow window{closeRequest};
    std::vector<std::pair<WindowEvent, std::optional<Control>>> events;
};

// Indexes count from 0, so item 2 of the parity list is the third, and -1 means that nothing is
// selected. A fresh window has its lists filled but no choice made and no text entered.
TEST_F(HeadlessWindowTest, StartsAsTheLayoutTableDescribesTheWindow) {
    EXPECT_EQ(window.itemCount(Control::COM1波特率组合框), 9);
    EXPECT_EQ(window.itemText(Control::COM4校验位组合框, 2), "even");
    EXPECT_EQ(window.selectedIndex(Control::COM1波特率组合框), -1);
    EXPECT_EQ(window.getText(Control::超时时间编辑框), "");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, WindowEvent::created);
}

// One event for each call, even when the second call sets the same text again. The text is a lone
// high byte followed by CR LF, which would come back changed if the window converted encodings or
// line ends.
TEST_F(HeadlessWindowTest, SetTextRaisesTextChangedOnceAndReadsBackByteForByte) {
    events.clear();
    const Text lone("\xB0\r\n", 3);
    window.setText(Control::超时时间编辑框, lone);
    window.setText(Control::超时时间编辑框, lone);
    EXPECT_EQ(window.getText(Control::超时时间编辑框), lone);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, WindowEvent::textChanged);
    EXPECT_EQ(events[0].second, Control::超时时间编辑框);
}

TEST_F(HeadlessWindowTest, SelectionKeepsTheWindowsRules) {
    window.selectItem(Control::COM1波特率组合框, 4);
    EXPECT_EQ(
        window.itemText(Control::COM1波特率组合框, window.selectedIndex(Control::COM1波特率组合框)),
        "19200");
    // The list has nine items, so 9 is one past the end and the selection lands on the last index,
    // 8. By contrast -1 clears the selection, and in an emptied list even index 0 selects nothing.
    // Asking for the item at -1 gives -1 or an empty text, so callers can pass on selectedIndex()
    // unchecked.
    window.selectItem(Control::COM1波特率组合框, 9);
    EXPECT_EQ(window.selectedIndex(Control::COM1波特率组合框), 8);
    window.selectItem(Control::COM1波特率组合框, -1);
    EXPECT_EQ(window.selectedIndex(Control::COM1波特率组合框), -1);
    window.clearItems(Control::串口号组合框);
    window.selectItem(Control::串口号组合框, 0);
    EXPECT_EQ(window.selectedIndex(Control::串口号组合框), -1);
    EXPECT_EQ(window.itemValue(Control::串口号组合框, -1), -1);
    EXPECT_EQ(window.itemText(Control::串口号组合框, -1), "");
}

// A command or a reply is recognised by the box whose text is set, not by its content. The reply
// box is emptied first to show that this neither calls back nor adds to the count.
TEST_F(HeadlessWindowTest, TellsMessagesCommandsAndReplies) {
    std::vector<Text> messages;
    std::vector<Text> commands;
    std::vector<Text> replies;
    window.onMessage([&](const Text& text) { messages.push_back(text); });
    window.onCommandShown([&](const Text& text) { commands.push_back(text); });
    window.onReplyShown([&](const Text& text) { replies.push_back(text); });
    window.showMessage(Text(literal::messageReadFailed));
    window.setText(Control::发送数据文本框, "+++@@@AAA=?\r\n");
    window.setText(Control::接收数据文本框, "");
    window.setText(Control::接收数据文本框, "+++@@@AAA=ok\r\n");
    EXPECT_EQ(messages, std::vector<Text>{Text(literal::messageReadFailed)});
    EXPECT_EQ(commands, std::vector<Text>{"+++@@@AAA=?\r\n"});
    EXPECT_EQ(replies, std::vector<Text>{"+++@@@AAA=ok\r\n"});  // emptying is no reply
    EXPECT_EQ(window.repliesShown(), 1u);
}

TEST_F(HeadlessWindowTest, CountsAsClosedOnceCtrlCIsPressed) {
    EXPECT_TRUE(window.windowExists());
    closeRequest = true;
    EXPECT_FALSE(window.windowExists());
    events.clear();
    // The click is refused and raises no event, so nothing new can be started after the close
    // request.
    EXPECT_FALSE(window.click(Control::连接按钮));
    EXPECT_TRUE(events.empty());
}

TEST_F(HeadlessWindowTest, ADisabledButtonIgnoresTheClick) {
    window.setEnabled(Control::读取按钮, false);
    events.clear();
    EXPECT_FALSE(window.click(Control::读取按钮));
    EXPECT_TRUE(events.empty());
    window.setEnabled(Control::读取按钮, true);
    EXPECT_TRUE(window.click(Control::读取按钮));
}

}  // namespace
}  // namespace dm::cli
