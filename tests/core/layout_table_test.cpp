/*
 * Checks the main window's control table: its order must agree with the index lookup, and selected
 * entries must carry the expected visibility, parent, colour, font height and list contents. The
 * tests only read the table, so they need no window.
 */
#include <gtest/gtest.h>

#include "window/layout_table.hpp"

namespace {

using dm::Control;

TEST(LayoutTable, ListsEveryControlInItsOwnPlace) {
    const auto controls = dm::mainWindowControls();
    // Fatal on purpose: a table of the wrong length ends the test before positions are compared.
    ASSERT_EQ(controls.size(), dm::controlCount);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(dm::indexOf(controls[i].control), i) << dm::controlName(controls[i].control);
    }
}

TEST(LayoutTable, HiddenPartsAndChildFrames) {
    EXPECT_FALSE(dm::layoutOf(Control::外形框7).visible);
    EXPECT_FALSE(dm::layoutOf(Control::COM4波特率组合框).visible);
    EXPECT_FALSE(dm::layoutOf(Control::COM4校验位标签).visible);
    EXPECT_TRUE(dm::layoutOf(Control::COM3校验位组合框).visible);
    EXPECT_EQ(dm::layoutOf(Control::连接按钮).parent, Control::外形框2);
    EXPECT_EQ(dm::layoutOf(Control::读取按钮).parent, Control::外形框1);
    // This parent is the frame expected to be hidden above; the box's own visible flag is not
    // checked here.
    EXPECT_EQ(dm::layoutOf(Control::接收数据文本框).parent, Control::外形框7);
    EXPECT_FALSE(dm::layoutOf(Control::版本号编辑框).parent.has_value());
    EXPECT_FALSE(dm::layoutOf(Control::版本号编辑框).enabled);
    EXPECT_EQ(dm::layoutOf(Control::连接提示).textColour, dm::pureRed);
    EXPECT_EQ(dm::layoutOf(Control::连接提示).fontPixelHeight, 13);
    EXPECT_EQ(dm::layoutOf(Control::发送按钮).fontPixelHeight, 15);
    EXPECT_EQ(dm::layoutOf(Control::串口号组合框).initialSelection, 2);
    EXPECT_EQ(dm::layoutOf(Control::COM2波特率组合框).entries.size(), 9U);
    EXPECT_EQ(dm::layoutOf(Control::COM2校验位组合框).entries[2].text, "even");
}

}  // namespace
