// The selection rules of the window operations, on the in-memory window that
// every logic test drives: the link and the port discovery rely on them.
#include <gtest/gtest.h>

#include "control_fixture.hpp"

namespace dm::testkit {
namespace {

// Selections on the window's own lists, as the layout fills them.
struct SelectionCase {
    Control box;
    std::int32_t index;
    // The index expected after the call, -1 when nothing is selected.
    std::int32_t selected;
    Text shown;  // the selected entry's text, empty when nothing is selected
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << controlName(c.box) << " index " << c.index;
}

class SelectionRules : public ::testing::TestWithParam<SelectionCase> {
protected:
    InMemoryWindow window;
    SelectionRules() { window.create(); }
};

// An index past the end selects the last entry, and a negative one clears the selection. Entry 0
// is selected first so that a call which did nothing for a negative index would be noticed.
TEST_P(SelectionRules, SelectItemClampsAboveAndClearsBelow) {
    const SelectionCase& c = GetParam();
    window.selectItem(c.box, 0);  // a selection to replace
    window.selectItem(c.box, c.index);
    EXPECT_EQ(window.selectedIndex(c.box), c.selected);
    EXPECT_EQ(window.itemText(c.box, window.selectedIndex(c.box)), c.shown);
}

// Two lists of different length, to show that the limit comes from the list itself: the baud list
// ends at index 8 with 230400, so 9 becomes 8, and the parity list ends at index 2 with "even", so
// 3 becomes 2.
constexpr Control baud = Control::COM1波特率组合框;
constexpr Control parity = Control::COM2校验位组合框;

INSTANTIATE_TEST_SUITE_P(
    LayoutLists, SelectionRules,
    ::testing::Values(SelectionCase{baud, 0, 0, "1200"}, SelectionCase{baud, 4, 4, "19200"},
                      SelectionCase{baud, 8, 8, "230400"}, SelectionCase{baud, 9, 8, "230400"},
                      SelectionCase{baud, 1000, 8, "230400"},
                      SelectionCase{baud, INT32_MAX, 8, "230400"}, SelectionCase{baud, -1, -1, ""},
                      SelectionCase{baud, INT32_MIN, -1, ""}, SelectionCase{parity, 2, 2, "even"},
                      SelectionCase{parity, 3, 2, "even"}, SelectionCase{parity, 7, 2, "even"},
                      SelectionCase{parity, -2, -1, ""}),
    [](const auto& info) {
        const SelectionCase& c = info.param;
        // Widened before the sign is turned, because -INT32_MIN does not fit into 32 bits. The
        // minus is spelled out since GoogleTest accepts no such character in a test name:
        // INT32_MIN gives BaudIndexMinus2147483648.
        const std::int64_t index = c.index;
        return std::string(c.box == baud ? "Baud" : "Parity") + "Index" +
               (index < 0 ? "Minus" + std::to_string(-index) : std::to_string(index));
    });

// There is no last entry to clamp to, so 0, 1 and 5 end at -1 just as -1 does. Reading at -1 or 0
// gives the value -1 and an empty text, which lets callers pass on the selected index without
// checking it first.
TEST(WindowOperations, AnEmptyListStaysUnselectedWhateverTheIndex) {
    InMemoryWindow window;
    window.create();
    const Control box = Control::串口号组合框;
    window.clearItems(box);
    EXPECT_EQ(window.selectedIndex(box), -1);
    for (const std::int32_t index : {0, 1, 5, -1}) {
        window.selectItem(box, index);
        EXPECT_EQ(window.selectedIndex(box), -1) << index;
    }
    EXPECT_EQ(window.itemValue(box, -1), -1);
    EXPECT_EQ(window.itemText(box, -1), "");
    EXPECT_EQ(window.itemValue(box, 0), -1);
    EXPECT_EQ(window.itemText(box, 0), "");
}

TEST(WindowOperations, ItemsOutsideTheListHaveNoTextAndValueMinusOne) {
    InMemoryWindow window;
    window.create();
    const Control box = Control::串口号组合框;
    window.clearItems(box);
    // The return value is the index of the new entry, counted from 0 in the order of adding.
    EXPECT_EQ(window.addItem(box, "USB (COM7)", 7), 0);
    EXPECT_EQ(window.addItem(box, "BT (COM12)", 12), 1);
    struct Case {
        std::int32_t index;
        std::int32_t value;
        Text text;
    };
    for (const Case& c : {Case{0, 7, "USB (COM7)"}, Case{1, 12, "BT (COM12)"}, Case{2, -1, ""},
                          Case{-1, -1, ""}, Case{INT32_MIN, -1, ""}}) {
        EXPECT_EQ(window.itemValue(box, c.index), c.value) << c.index;
        EXPECT_EQ(window.itemText(box, c.index), c.text) << c.index;
    }
    // Emptying the list also ends its selection.
    window.selectItem(box, 1);
    window.clearItems(box);
    EXPECT_EQ(window.selectedIndex(box), -1);
}

// The port list depends on this silence: its refill clears, adds and selects, and if that raised a
// choice event, merely opening the list would change the port number and, on a live link, reopen
// the port.
TEST(WindowOperations, SelectingRaisesNoEvent) {
    InMemoryWindow window;
    int events = 0;
    window.setEventHandler([&](WindowEvent, std::optional<Control>) { ++events; });
    window.create();
    // Events raised during creation are not the subject here, so the count starts again after it.
    events = 0;
    window.selectItem(baud, 4);
    window.selectItem(baud, -1);
    window.clearItems(Control::串口号组合框);
    window.addItem(Control::串口号组合框, "COM1", 1);
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace dm::testkit
