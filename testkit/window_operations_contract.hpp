#pragma once

// The rules every WindowOperations keeps (window/window_operations.hpp), as one
// suite that runs against every window the logic is driven through: the
// in-memory window, the Qt window on its widgets and the Win32 window on its
// controls. Each window's test program gives a harness that makes the window
// and instantiates the suite with it:
//
//     INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowOperationsContract, QtHarness);
//
// What belongs to one window alone (how it shows a text, what the user's
// typing does, fonts, colours, focus) is tested beside its harness.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/c_notation.hpp"
#include "support/literals.hpp"
#include "window/controls.hpp"
#include "window/layout_table.hpp"
#include "window/window_operations.hpp"

namespace dm {

using RaisedEvent = std::pair<WindowEvent, std::optional<Control>>;

inline const char* eventName(WindowEvent event) {
    switch (event) {
        case WindowEvent::created:
            return "created";
        case WindowEvent::aboutToBeDestroyed:
            return "aboutToBeDestroyed";
        case WindowEvent::clicked:
            return "clicked";
        case WindowEvent::textChanged:
            return "textChanged";
        case WindowEvent::listAboutToDropDown:
            return "listAboutToDropDown";
        case WindowEvent::itemChosen:
            return "itemChosen";
    }
    return "?";
}

// Failure messages name an event and its control as the window does.
inline void PrintTo(const RaisedEvent& event, std::ostream* out) {
    *out << eventName(event.first);
    if (event.second) {
        *out << " " << controlName(*event.second);
    }
}

}  // namespace dm

namespace dm::testkit {

// What the contract needs of a window besides its operations. A harness makes
// the window (created, every control of the layout in place) when it is
// constructed, destroys it when it is destroyed, and hands every event the
// window raises to `record`.
class WindowHarness {
public:
    virtual ~WindowHarness() = default;

    virtual WindowOperations& operations() = 0;
    // Posts `call` to the window thread, as the serial channel posts a
    // received byte. Any thread may call it.
    virtual void post(std::function<void()> call) = 0;
    // Returns once everything posted to the window thread so far, by the test
    // or by the window itself, has run.
    virtual void runPosted() = 0;
    // The next message box: once it is up, `whileUp` runs (on whichever thread
    // the harness watches from), and then the user answers it with OK.
    virtual void answerNextMessage(std::function<void()> whileUp) = 0;
    [[nodiscard]] virtual int messagesShown() const = 0;
    // Destroys the window as closing it does.
    virtual void destroy() = 0;

    void record(WindowEvent event, std::optional<Control> control) {
        events.emplace_back(event, control);
        if (onEvent) {
            onEvent(event, control);
        }
    }

    std::vector<RaisedEvent> events;
    // Acts on each event once it is recorded, as a handler of the logic would.
    std::function<void(WindowEvent, std::optional<Control>)> onEvent;
};

// The window's controls of one kind, in layout order.
inline std::vector<Control> controlsOfKind(ControlKind kind) {
    std::vector<Control> found;
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == kind) {
            found.push_back(layout.control);
        }
    }
    return found;
}

inline std::vector<RaisedEvent> textChangesOf(Control box, std::size_t count) {
    return std::vector<RaisedEvent>(count, RaisedEvent{WindowEvent::textChanged, box});
}

// Texts compared as bytes, shown in C notation (a 40,000-byte text by its
// length only).
inline ::testing::AssertionResult sameBytes(const Text& got, const Text& expected) {
    if (got == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto shown = [](const Text& text) {
        return text.size() > 200 ? std::to_string(text.size()) + " bytes"
                                 : std::string(1, '"').append(escaped(text)).append(1, '"');
    };
    return ::testing::AssertionFailure()
           << "got " << shown(got) << ", expected " << shown(expected);
}

template <class Harness>
class WindowOperationsContract : public ::testing::Test {
protected:
    // Each test looks at the events its operations raise: `created` is past.
    WindowOperationsContract() { harness.events.clear(); }

    Harness harness;
    WindowOperations& ops = harness.operations();

    bool existsOnAnotherThread() {
        bool seen = false;
        std::thread([&] { seen = ops.windowExists(); }).join();
        return seen;
    }
};

TYPED_TEST_SUITE_P(WindowOperationsContract);

constexpr Control baudList = Control::COM1波特率组合框;
constexpr Control parityList = Control::COM2校验位组合框;
constexpr Control portList = Control::串口号组合框;
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

TYPED_TEST_P(WindowOperationsContract, SetTextRaisesTextChangedExactlyOnceAlsoForAnUnchangedText) {
    for (const Control box : controlsOfKind(ControlKind::editBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        this->harness.events.clear();
        for (const char* text : {"abc", "abc", "", ""}) {
            this->ops.setText(box, text);
        }
        this->harness.runPosted();
        EXPECT_EQ(this->harness.events, textChangesOf(box, 4));
    }
}

// The handler keeps its box between 0 and 10000, as the numeric boxes' range
// guard does: its own setText runs it again, inside itself.
TYPED_TEST_P(WindowOperationsContract, SetTextInsideTheBoxsOwnHandlerRaisesItAgainNested) {
    struct Case {
        Text text;
        Text kept;
        std::size_t events = 0;
    };
    const Case cases[] = {{"500", "500", 1},
                          {"20000", "10000", 2},
                          {"-3", "0", 2},
                          {"10000", "10000", 1},
                          {"", "", 1}};
    WindowOperations& ops = this->ops;
    for (const Control box : {Control::超时时间编辑框, Control::轮询间隔编辑框}) {
        std::size_t depth = 0;
        std::size_t deepest = 0;
        this->harness.onEvent = [&, box](WindowEvent event, std::optional<Control> control) {
            if (event != WindowEvent::textChanged || control != box) {
                return;
            }
            deepest = std::max(deepest, ++depth);
            const int value = std::atoi(ops.getText(box).c_str());
            if (value > 10000) {
                ops.setText(box, "10000");
            }
            if (value < 0) {
                ops.setText(box, "0");
            }
            --depth;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(controlName(box)) + " set to \"" + c.text + "\"");
            this->harness.events.clear();
            deepest = 0;
            ops.setText(box, c.text);
            EXPECT_TRUE(sameBytes(ops.getText(box), c.kept));
            EXPECT_EQ(this->harness.events, textChangesOf(box, c.events));
            EXPECT_EQ(deepest, c.events);
        }
    }
    this->harness.onEvent = nullptr;
}

// What the logic set comes back as it was set, also where the screen cannot
// show it: a reply cut inside a character, bytes outside GBK, line ends in a
// single-line box.
TYPED_TEST_P(WindowOperationsContract, SetTextReplacesTheWholeTextWhichReadsBackByteForByte) {
    const Text texts[] = {Text(literal::messageOpenFailed),  // first: the shorter replace it
                          Text(literal::connectHint),
                          "+++@@@AAA=Ver1.0\r\n",
                          "+++@@@AAA=9600,none\r\n",
                          "cut \xB0",
                          "\x81",
                          "a\x80z",
                          "\x80\xFF",
                          Text("\0x", 2),
                          "\tV1.\x7F\x30\x30\r",  // "V1.00" with a tab, a DEL and a CR
                          "a  b",
                          ""};
    for (const Control box : controlsOfKind(ControlKind::editBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        for (const Text& text : texts) {
            this->ops.setText(box, text);
            EXPECT_TRUE(sameBytes(this->ops.getText(box), text));
        }
    }
}

// A reply far longer than a Win32 edit box takes by default (30,000
// characters) arrives whole.
TYPED_TEST_P(WindowOperationsContract, ATextLongerThanThirtyThousandCharactersReadsBackWhole) {
    Text reply = "+++@@@AAA=";
    for (int i = 0; reply.size() < 40000; ++i) {
        reply += static_cast<char>('0' + i % 10);
    }
    reply += "\r\n";
    this->ops.setText(Control::接收数据文本框, reply);
    EXPECT_TRUE(sameBytes(this->ops.getText(Control::接收数据文本框), reply));
    this->ops.setText(Control::接收数据文本框, "OK\r\n");
    EXPECT_TRUE(sameBytes(this->ops.getText(Control::接收数据文本框), "OK\r\n"));
}

TYPED_TEST_P(WindowOperationsContract, ListsStartWithTheLayoutsEntriesAndSelection) {
    for (const Control box : controlsOfKind(ControlKind::comboBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        const ControlLayout& layout = layoutOf(box);
        const auto count = static_cast<std::int32_t>(layout.entries.size());
        for (std::int32_t i = 0; i < count; ++i) {
            const ListEntry& entry = layout.entries[static_cast<std::size_t>(i)];
            EXPECT_TRUE(sameBytes(this->ops.itemText(box, i), Text(entry.text)));
            EXPECT_EQ(this->ops.itemValue(box, i), entry.value);
        }
        EXPECT_EQ(this->ops.itemText(box, count), "");
        EXPECT_EQ(this->ops.itemValue(box, count), -1);
        EXPECT_EQ(this->ops.selectedIndex(box), layout.initialSelection);
    }
}

TYPED_TEST_P(WindowOperationsContract, SelectItemClampsAboveClearsBelowAndRaisesNothing) {
    struct Case {
        Control box{};
        std::int32_t index = 0;
        std::int32_t selected = 0;
        Text shown;  // the selected entry's text, empty when nothing is selected
    };
    const Case cases[] = {
        {baudList, 0, 0, "1200"},      {baudList, 4, 4, "19200"},
        {baudList, 8, 8, "230400"},    {baudList, 9, 8, "230400"},
        {baudList, 1000, 8, "230400"}, {baudList, int32Max, 8, "230400"},
        {baudList, -1, -1, ""},        {baudList, -7, -1, ""},
        {baudList, int32Min, -1, ""},  {parityList, 1, 1, "odd"},
        {parityList, 2, 2, "even"},    {parityList, 3, 2, "even"},
        {parityList, 7, 2, "even"},    {parityList, -2, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(controlName(c.box)) + " index " + std::to_string(c.index));
        this->ops.selectItem(c.box, 0);  // a selection to replace
        this->ops.selectItem(c.box, c.index);
        EXPECT_EQ(this->ops.selectedIndex(c.box), c.selected);
        EXPECT_EQ(this->ops.itemText(c.box, this->ops.selectedIndex(c.box)), c.shown);
    }
    this->harness.runPosted();
    EXPECT_TRUE(this->harness.events.empty());
}

TYPED_TEST_P(WindowOperationsContract, AnEmptyListStaysUnselectedWhateverTheIndex) {
    this->ops.clearItems(portList);
    EXPECT_EQ(this->ops.selectedIndex(portList), -1);
    for (const std::int32_t index : {0, 1, 5, -1, int32Max, int32Min}) {
        this->ops.selectItem(portList, index);
        EXPECT_EQ(this->ops.selectedIndex(portList), -1) << index;
    }
    for (const std::int32_t index : {-1, 0, 1}) {
        EXPECT_EQ(this->ops.itemValue(portList, index), -1) << index;
        EXPECT_EQ(this->ops.itemText(portList, index), "") << index;
    }
    this->harness.runPosted();
    EXPECT_TRUE(this->harness.events.empty());
}

TYPED_TEST_P(WindowOperationsContract, AddItemAppendsInOrderGivesItsIndexAndSelectsNothing) {
    struct Entry {
        Text text;
        std::int32_t value = 0;
    };
    const Entry entries[] = {{"COM10", 10},
                             {"COM3", 3},  // after COM10: the list is not sorted
                             {"USB \xB4\xAE\xBF\xDA (COM7)", 7},  // "USB 串口 (COM7)"
                             {"COM-2", -2},
                             {"max", int32Max},
                             {"min", int32Min}};
    WindowOperations& ops = this->ops;
    ops.clearItems(portList);
    std::int32_t count = 0;
    for (const Entry& entry : entries) {
        EXPECT_EQ(ops.addItem(portList, entry.text, entry.value), count++);
        EXPECT_EQ(ops.selectedIndex(portList), -1) << entry.text;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const Entry& entry = entries[static_cast<std::size_t>(i)];
        EXPECT_TRUE(sameBytes(ops.itemText(portList, i), entry.text));
        EXPECT_EQ(ops.itemValue(portList, i), entry.value) << i;
    }
    for (const std::int32_t outside : {count, count + 1, -1, int32Min, int32Max}) {
        EXPECT_EQ(ops.itemText(portList, outside), "") << outside;
        EXPECT_EQ(ops.itemValue(portList, outside), -1) << outside;
    }
    // Adding keeps the selection where it is; emptying the list ends it.
    ops.selectItem(portList, 1);
    EXPECT_EQ(ops.addItem(portList, "COM9", 9), count);
    EXPECT_EQ(ops.selectedIndex(portList), 1);
    ops.clearItems(portList);
    EXPECT_EQ(ops.selectedIndex(portList), -1);
    EXPECT_EQ(ops.itemText(portList, 0), "");
    EXPECT_EQ(ops.itemValue(portList, 0), -1);
    this->harness.runPosted();
    EXPECT_TRUE(this->harness.events.empty());
}

// Task-modal: showMessage returns only once the user has answered, and
// meanwhile the window thread goes on handling what arrives (received bytes).
TYPED_TEST_P(WindowOperationsContract, ShowMessageReturnsOnceAnsweredAndEventsGoOnMeanwhile) {
    std::atomic<bool> up{false};
    bool returned = false;
    bool handledWhileUp = false;
    this->harness.answerNextMessage([&] {
        up = true;
        this->harness.post([&] { handledWhileUp = !returned; });
    });
    this->ops.showMessage(Text(literal::messageOpenFailed));
    returned = true;
    this->harness.runPosted();  // a call that came too late runs now, while its test lives
    EXPECT_TRUE(up);
    EXPECT_EQ(this->harness.messagesShown(), 1);
    EXPECT_TRUE(handledWhileUp);
}

TYPED_TEST_P(WindowOperationsContract, WindowExistsOnEveryThreadUntilTheWindowIsDestroyed) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "WebAssembly without threads: the window's thread is the only one";
#endif
    EXPECT_TRUE(this->ops.windowExists());
    EXPECT_TRUE(this->existsOnAnotherThread());
    this->harness.destroy();
    EXPECT_FALSE(this->ops.windowExists());
    EXPECT_FALSE(this->existsOnAnotherThread());
}

// The logic may still call in after a wait during which the window was
// closed: nothing is touched, raised or shown.
TYPED_TEST_P(WindowOperationsContract, OnceTheWindowIsGoneEveryOperationDoesNothing) {
    WindowOperations& ops = this->ops;
    this->harness.destroy();
    this->harness.events.clear();
    for (const Control box : controlsOfKind(ControlKind::editBox)) {
        ops.setText(box, "5");
        EXPECT_EQ(ops.getText(box), "") << controlName(box);
    }
    ops.setCaption(Control::连接按钮, "x");
    ops.setEnabled(Control::连接按钮, false);
    ops.selectItem(baudList, 3);
    EXPECT_EQ(ops.selectedIndex(baudList), -1);
    EXPECT_EQ(ops.itemText(baudList, 0), "");
    EXPECT_EQ(ops.itemValue(baudList, 0), -1);
    ops.clearItems(portList);
    EXPECT_EQ(ops.addItem(portList, "COM1", 1), -1);
    this->harness.answerNextMessage([] {});
    ops.showMessage("not shown");
    EXPECT_EQ(this->harness.messagesShown(), 0);
    this->harness.runPosted();
    EXPECT_TRUE(this->harness.events.empty());
}

REGISTER_TYPED_TEST_SUITE_P(WindowOperationsContract,
                            SetTextRaisesTextChangedExactlyOnceAlsoForAnUnchangedText,
                            SetTextInsideTheBoxsOwnHandlerRaisesItAgainNested,
                            SetTextReplacesTheWholeTextWhichReadsBackByteForByte,
                            ATextLongerThanThirtyThousandCharactersReadsBackWhole,
                            ListsStartWithTheLayoutsEntriesAndSelection,
                            SelectItemClampsAboveClearsBelowAndRaisesNothing,
                            AnEmptyListStaysUnselectedWhateverTheIndex,
                            AddItemAppendsInOrderGivesItsIndexAndSelectsNothing,
                            ShowMessageReturnsOnceAnsweredAndEventsGoOnMeanwhile,
                            WindowExistsOnEveryThreadUntilTheWindowIsDestroyed,
                            OnceTheWindowIsGoneEveryOperationDoesNothing);

}  // namespace dm::testkit
