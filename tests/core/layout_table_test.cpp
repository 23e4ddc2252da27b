/*
 * Checks the main window's table of controls against the control list and against the parameter
 * table. The first test proves that a control's index is its row, the second samples single
 * properties, and the third walks the parameters and compares each with the control that edits it.
 * A change to a parameter's limits or vocabulary therefore has to be matched in the layout.
 */
#include <gtest/gtest.h>

#include "window/layout_table.hpp"
#include "window/parameter_controls.hpp"

namespace {

using dm::Control;

// With the size equal to controlCount and each row's index equal to its position, a missing,
// doubled or misplaced control fails here.
TEST(LayoutTable, ListsEveryControlInItsOwnPlace) {
    const auto controls = dm::mainWindowControls();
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
    EXPECT_EQ(dm::layoutOf(Control::接收数据文本框).parent, Control::外形框7);
    EXPECT_FALSE(dm::layoutOf(Control::版本号编辑框).parent.has_value());
    EXPECT_FALSE(dm::layoutOf(Control::版本号编辑框).enabled);
    EXPECT_EQ(dm::layoutOf(Control::连接提示).textColour, dm::pureRed);
    EXPECT_EQ(dm::layoutOf(Control::连接提示).fontPixelHeight, 13);
    EXPECT_EQ(dm::layoutOf(Control::发送按钮).fontPixelHeight, 15);
    EXPECT_EQ(dm::layoutOf(Control::串口号组合框).initialSelection, 2);
    EXPECT_EQ(dm::layoutOf(Control::COM2波特率组合框).entries.size(), 9U);
    // Entries count from 0, so this is the third one.
    EXPECT_EQ(dm::layoutOf(Control::COM2校验位组合框).entries[2].text, "even");
}

// A parameter's control must offer what the parameter takes: the index a
// reply gives selects the entry of the same text, and a number's box is the
// one its range guard watches.
TEST(LayoutTable, EachParameterControlHoldsWhatItsParameterTakes) {
    // parameterTable and parameterControls run in parallel: one field index must name a parameter
    // and its own control, so both have to keep the same order.
    for (std::size_t field = 0; field < dm::parameterCount; ++field) {
        const dm::Parameter& parameter = dm::parameterTable[field];
        const Control control = dm::parameterControls[field];
        const dm::ControlLayout& layout = dm::layoutOf(control);
        SCOPED_TRACE(std::string(parameter.key));
        if (parameter.isNumber()) {
            EXPECT_EQ(layout.kind, dm::ControlKind::editBox);
            EXPECT_TRUE(layout.digitFilter);
            // Has to stop the test on failure, as the next line reads through the optional.
            ASSERT_TRUE(dm::numberLimitsOf(control).has_value());
            EXPECT_EQ(dm::numberLimitsOf(control)->maximum, parameter.limits.maximum);
            continue;
        }
        EXPECT_EQ(layout.kind, dm::ControlKind::comboBox);
        EXPECT_FALSE(dm::numberLimitsOf(control).has_value());
        // The loop below indexes the vocabulary by the entries' count, so unequal sizes must end
        // the test first.
        ASSERT_EQ(layout.entries.size(), parameter.vocabulary.size());
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            EXPECT_EQ(layout.entries[i].text, parameter.vocabulary[i]);
            // The stored value repeats the position: three entries carry 0, 1 and 2.
            EXPECT_EQ(layout.entries[i].value, static_cast<std::int32_t>(i));
        }
    }
    // A control without a range gives an empty optional, even when it is an edit box.
    EXPECT_FALSE(dm::numberLimitsOf(Control::版本号编辑框).has_value());
}

}  // namespace
