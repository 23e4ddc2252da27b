// The Win32 main window, in-process under the real (or Wine's) user32: its
// control tree against the layout table, the typing filter, the text-changed
// counts, the lists' events, clicks and the task-modal message box.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "edit_filter.hpp"
#include "message_box_closer.hpp"
#include "support/literals.hpp"
#include "wide_text.hpp"
#include "win32_event_pump.hpp"
#include "win32_window.hpp"
#include "window/layout_table.hpp"

namespace dm::win32 {
namespace {

using Event = std::pair<WindowEvent, std::optional<Control>>;

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.create([this](WindowEvent event, std::optional<Control> control) {
            events.emplace_back(event, control);
            if (event == WindowEvent::created) {
                visibleWhenCreated = IsWindowVisible(window.handle()) != FALSE;
            }
            if (onEvent) {
                onEvent(event, control);
            }
        }));
    }
    void TearDown() override { window.destroy(); }

    int countOf(WindowEvent event, std::optional<Control> control = std::nullopt) const {
        int count = 0;
        for (const Event& seen : events) {
            count += seen.first == event && seen.second == control ? 1 : 0;
        }
        return count;
    }
    HWND handleOf(Control control) const { return window.controlHandle(control); }
    void pumpMilliseconds(int milliseconds) { pump.pumpUntilDue(-10000LL * milliseconds); }
    void key(Control control, WPARAM virtualKey) {
        SendMessageW(handleOf(control), WM_KEYDOWN, virtualKey, 0);
        SendMessageW(handleOf(control), WM_KEYUP, virtualKey, 0);
        pumpMilliseconds(30);  // the settled choice is posted
    }

    Win32EventPump pump;
    Win32Window window{GetModuleHandleW(nullptr)};
    std::vector<Event> events;
    std::function<void(WindowEvent, std::optional<Control>)> onEvent;
    bool visibleWhenCreated = true;
};

std::wstring classOf(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return name;
}

std::wstring textOf(HWND control) {
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    return text;
}

const wchar_t* expectedClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::label:
            return L"Static";
        case ControlKind::editBox:
            return L"Edit";
        case ControlKind::comboBox:
            return L"ComboBox";
        case ControlKind::button:
        case ControlKind::checkBox:
            return L"Button";
        case ControlKind::groupFrame:
            return L"DualmasterGroupFrame";
    }
    return L"";
}

TEST_F(Win32WindowTest, TheWindowIsCreatedFromTheLayoutTableAndShownAfterItsCreatedEvent) {
    const WindowLayout& layout = mainWindowLayout();
    RECT outer;
    GetWindowRect(window.handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, layout.outerWidth);
    EXPECT_EQ(outer.bottom - outer.top, layout.outerHeight);
    EXPECT_EQ(textOf(window.handle()), gbkToWide(layout.caption));
    const auto style = GetWindowLongW(window.handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(countOf(WindowEvent::created), 1);
    EXPECT_FALSE(visibleWhenCreated);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    EXPECT_TRUE(window.windowExists());
}

TEST_F(Win32WindowTest, EveryControlHasItsKindParentPlaceTextStateAndFont) {
    for (const ControlLayout& layout : mainWindowControls()) {
        SCOPED_TRACE(std::string(controlName(layout.control)));
        HWND control = handleOf(layout.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(classOf(control), expectedClass(layout.kind));
        HWND parent = layout.parent ? handleOf(*layout.parent) : window.handle();
        EXPECT_EQ(GetParent(control), parent);

        RECT area;
        GetWindowRect(control, &area);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
        EXPECT_EQ(area.left, layout.geometry.x);
        EXPECT_EQ(area.top, layout.geometry.y);
        EXPECT_EQ(area.right - area.left, layout.geometry.width);
        if (layout.kind != ControlKind::comboBox) {  // a closed combo box is one line tall
            EXPECT_EQ(area.bottom - area.top, layout.geometry.height);
        }

        const auto style = GetWindowLongW(control, GWL_STYLE);
        EXPECT_EQ((style & WS_VISIBLE) != 0, layout.visible);
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, layout.enabled);
        if (layout.kind == ControlKind::groupFrame) {
            EXPECT_TRUE(style & WS_CLIPCHILDREN);
            continue;
        }
        if (layout.kind != ControlKind::comboBox) {
            EXPECT_EQ(textOf(control), gbkToWide(layout.text));
        }
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        EXPECT_EQ(font.lfHeight, -layout.fontPixelHeight);
        EXPECT_EQ(std::wstring(font.lfFaceName), gbkToWide(mainWindowLayout().fontFace));
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
    }
}

TEST_F(Win32WindowTest, ListsHoldTheirEntriesWithValuesAndTheDeclaredSelection) {
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind != ControlKind::comboBox) {
            continue;
        }
        SCOPED_TRACE(std::string(controlName(layout.control)));
        HWND combo = handleOf(layout.control);
        ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0),
                  static_cast<LRESULT>(layout.entries.size()));
        for (std::size_t i = 0; i < layout.entries.size(); ++i) {
            wchar_t text[64] = {};
            SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(std::wstring(text), gbkToWide(layout.entries[i].text));
            EXPECT_EQ(window.itemValue(layout.control, static_cast<std::int32_t>(i)),
                      layout.entries[i].value);
        }
        EXPECT_EQ(window.selectedIndex(layout.control), layout.initialSelection);
        EXPECT_FALSE(GetWindowLongW(combo, GWL_STYLE) & CBS_SORT);
    }
}

TEST_F(Win32WindowTest, TheHintIsRedAndTheOtherLabelsBlack) {
    HDC context = CreateCompatibleDC(nullptr);
    SendMessageW(window.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                 reinterpret_cast<LPARAM>(handleOf(Control::连接提示)));
    EXPECT_EQ(GetTextColor(context), RGB(255, 0, 0));
    SendMessageW(window.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                 reinterpret_cast<LPARAM>(handleOf(Control::版本号标签)));
    EXPECT_EQ(GetTextColor(context), RGB(0, 0, 0));
    DeleteDC(context);
}

TEST_F(Win32WindowTest, TheDigitFilterDropsTypedPrintablesOtherThanDigitsAndMinus) {
    struct Case {
        wchar_t typed;
        bool accepted;
    };
    const Case cases[] = {{L'a', false},      {L'5', true},      {L'-', true}, {L' ', false},
                          {L'+', false},      {L'0', true},      {L'9', true}, {L'.', false},
                          {L'\x4E2D', false}, {L'\xFF15', false}};  // 中, full-width 5
    const Control box = Control::超时时间编辑框;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.typed));
        window.setText(box, "");
        events.clear();
        SendMessageW(handleOf(box), WM_CHAR, c.typed, 0);
        EXPECT_EQ(textOf(handleOf(box)), c.accepted ? std::wstring(1, c.typed) : L"");
        EXPECT_EQ(countOf(WindowEvent::textChanged, box), c.accepted ? 1 : 0);
    }
    // Control characters pass: Backspace deletes.
    window.setText(box, "12");
    SendMessageW(handleOf(box), EM_SETSEL, 2, 2);
    SendMessageW(handleOf(box), WM_CHAR, L'\b', 0);
    EXPECT_EQ(window.getText(box), "1");
    // Text that does not come by typing (a paste) is not filtered.
    SendMessageW(handleOf(box), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"abc"));
    EXPECT_EQ(window.getText(box), "1abc");
    // The filtered boxes are exactly the layout's.
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == ControlKind::editBox && layout.enabled) {
            window.setText(layout.control, "");
            SendMessageW(handleOf(layout.control), WM_CHAR, L'x', 0);
            EXPECT_EQ(window.getText(layout.control), layout.digitFilter ? "" : "x");
        }
    }
}

// Characters composed with an input method count as typed. The edit box
// inserts a WM_IME_CHAR itself on Windows (Wine's turns it into a posted
// WM_CHAR), so a dropped one must leave no WM_CHAR behind either.
TEST_F(Win32WindowTest, TheDigitFilterAppliesToCharactersFromAnInputMethod) {
    const Control box = Control::超时时间编辑框;
    for (const wchar_t typed : {L'a', L'\x4E2D', L'\xFF15'}) {  // a, 中, full-width 5
        SCOPED_TRACE(static_cast<int>(typed));
        window.setText(box, "");
        events.clear();
        SendMessageW(handleOf(box), WM_IME_CHAR, typed, 0);
        MSG queued;
        EXPECT_FALSE(PeekMessageW(&queued, handleOf(box), WM_CHAR, WM_CHAR, PM_NOREMOVE));
        pumpMilliseconds(1);
        EXPECT_EQ(textOf(handleOf(box)), L"");
        EXPECT_EQ(countOf(WindowEvent::textChanged, box), 0);
    }
    for (const wchar_t typed : {L'7', L'-'}) {
        SCOPED_TRACE(static_cast<int>(typed));
        window.setText(box, "");
        SendMessageW(handleOf(box), WM_IME_CHAR, typed, 0);
        pumpMilliseconds(1);
        EXPECT_EQ(textOf(handleOf(box)), std::wstring(1, typed));
    }
    // A composition's result string: only its digits and '-' go in, at the
    // caret, as the user's input. Wine gives windows no input context without
    // a display, so the result is handed over here as the input method would.
    window.setText(box, "1");
    SendMessageW(handleOf(box), EM_SETSEL, 1, 1);
    events.clear();
    insertComposedText(handleOf(box),
                       L"a2-\t\x4E2D\xFF13"
                       L"4");
    EXPECT_EQ(window.getText(box), "12-4");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 1);
    events.clear();
    insertComposedText(handleOf(box), L"abc\x4E2D");
    EXPECT_EQ(window.getText(box), "12-4");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 0);
    // A composition message whose result the input method does not give
    // (no input context here) inserts nothing.
    SendMessageW(handleOf(box), WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    EXPECT_EQ(window.getText(box), "12-4");
}

TEST_F(Win32WindowTest, SetTextRaisesTextChangedExactlyOnceAlsoUnchangedAndNested) {
    const Control box = Control::轮询间隔编辑框;
    window.setText(box, "50");
    window.setText(box, "50");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 2);

    // A handler that sets its own box again, as the range guard does.
    events.clear();
    int depth = 0;
    int deepest = 0;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event == WindowEvent::textChanged && control == box) {
            ++depth;
            deepest = std::max(deepest, depth);
            if (window.getText(box) == "20000") {
                window.setText(box, "10000");
            }
            --depth;
        }
    };
    window.setText(box, "20000");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 2);
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(window.getText(box), "10000");
}

TEST_F(Win32WindowTest, TextsReadBackByteForByteUntilTheUserChangesThem) {
    const Control box = Control::接收数据文本框;
    const Text texts[] = {"", "+++@@@AAA=9600,none\r\n", Text(literal::connectHint), "\x80\xFF",
                          "a  b"};
    for (const Text& text : texts) {
        window.setText(box, text);
        EXPECT_EQ(window.getText(box), text);
    }
    window.setText(box, Text(literal::connectHint));
    EXPECT_EQ(textOf(handleOf(box)), gbkToWide(literal::connectHint));  // shown in Chinese

    window.setText(box, "abc");
    SendMessageW(handleOf(box), EM_SETSEL, 3, 3);
    SendMessageW(handleOf(box), WM_CHAR, L'd', 0);
    EXPECT_EQ(window.getText(box), "abcd");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 8);  // seven setText, one typed character
}

TEST_F(Win32WindowTest, SelectItemClampsAndTheListOperationsRaiseNothing) {
    const Control baud = Control::COM1波特率组合框;
    struct Case {
        std::int32_t index;
        std::int32_t selected;
    };
    for (const Case c :
         {Case{4, 4}, Case{9, 8}, Case{100, 8}, Case{-1, -1}, Case{-7, -1}, Case{0, 0}}) {
        window.selectItem(baud, c.index);
        EXPECT_EQ(window.selectedIndex(baud), c.selected) << c.index;
    }
    window.selectItem(baud, 4);
    EXPECT_EQ(window.itemText(baud, 4), "19200");
    EXPECT_EQ(window.itemText(baud, 9), "");
    EXPECT_EQ(window.itemValue(baud, -1), -1);

    const Control ports = Control::串口号组合框;
    window.clearItems(ports);
    window.selectItem(ports, 0);
    EXPECT_EQ(window.selectedIndex(ports), -1);
    EXPECT_EQ(window.itemText(ports, -1), "");
    EXPECT_EQ(window.addItem(ports, "COM10", 10), 0);
    EXPECT_EQ(window.addItem(ports, "COM3", 3), 1);  // no sorting
    window.selectItem(ports, 1);
    EXPECT_EQ(window.itemText(ports, 1), "COM3");
    EXPECT_EQ(window.itemValue(ports, 0), 10);
    pumpMilliseconds(30);
    EXPECT_EQ(countOf(WindowEvent::itemChosen, ports), 0);
    EXPECT_EQ(countOf(WindowEvent::itemChosen, baud), 0);
    EXPECT_EQ(countOf(WindowEvent::listAboutToDropDown, ports), 0);
}

TEST_F(Win32WindowTest, TheListIsRefilledBeforeItOpensAndOnlyAConfirmedChoiceCounts) {
    const Control ports = Control::串口号组合框;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event == WindowEvent::listAboutToDropDown && control == ports) {
            window.selectItem(ports, -1);
            window.clearItems(ports);
            window.addItem(ports, "COM7", 7);
            window.addItem(ports, "COM2", 2);
            window.selectItem(ports, 0);
        }
    };
    // Opened and left with Escape: refilled, nothing chosen.
    SendMessageW(handleOf(ports), CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(countOf(WindowEvent::listAboutToDropDown, ports), 1);
    EXPECT_EQ(SendMessageW(handleOf(ports), CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(SendMessageW(handleOf(ports), CB_GETDROPPEDSTATE, 0, 0));
    key(ports, VK_ESCAPE);
    EXPECT_FALSE(SendMessageW(handleOf(ports), CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(countOf(WindowEvent::itemChosen, ports), 0);

    // Opened, moved down and confirmed with Enter: chosen once, in place.
    std::int32_t selectedWhenChosen = -2;
    auto refill = onEvent;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        refill(event, control);
        if (event == WindowEvent::itemChosen) {
            selectedWhenChosen = window.selectedIndex(ports);
        }
    };
    SendMessageW(handleOf(ports), CB_SHOWDROPDOWN, TRUE, 0);
    key(ports, VK_DOWN);
    EXPECT_EQ(countOf(WindowEvent::itemChosen, ports), 0);  // browsing the open list
    key(ports, VK_RETURN);
    EXPECT_EQ(countOf(WindowEvent::itemChosen, ports), 1);
    EXPECT_EQ(selectedWhenChosen, 1);
    EXPECT_EQ(window.itemValue(ports, selectedWhenChosen), 2);

    // An arrow key on the closed box is a choice too.
    key(ports, VK_UP);
    EXPECT_EQ(countOf(WindowEvent::itemChosen, ports), 2);
    EXPECT_EQ(selectedWhenChosen, 0);
}

TEST_F(Win32WindowTest, ClicksReachTheLogicAlsoInsideAPumpingWait) {
    SendMessageW(handleOf(Control::连接按钮), BM_CLICK, 0, 0);
    EXPECT_EQ(countOf(WindowEvent::clicked, Control::连接按钮), 1);

    // A disabled button gets no mouse or keyboard input from the system.
    window.setEnabled(Control::读取按钮, false);
    EXPECT_FALSE(IsWindowEnabled(handleOf(Control::读取按钮)));
    window.setEnabled(Control::读取按钮, true);
    EXPECT_TRUE(IsWindowEnabled(handleOf(Control::读取按钮)));

    // A click posted before a 20-ms wait is handled before the wait returns.
    PostMessageW(handleOf(Control::设置按钮), BM_CLICK, 0, 0);
    pumpMilliseconds(20);
    EXPECT_EQ(countOf(WindowEvent::clicked, Control::设置按钮), 1);

    window.setCaption(Control::读取按钮, Text(literal::captionRead) + "\xD6\xD0");  // "读取中"
    EXPECT_EQ(textOf(handleOf(Control::读取按钮)), L"读取中");
}

TEST_F(Win32WindowTest, TheMessageBoxIsTaskModalShowsTheTextExactlyAndKeepsServingPosts) {
    const Text text = "\xB4\xAE\xBF\xDA\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1   \r\n\r\n1.";
    testing::MessageBoxCloser closer(window.handle());
    bool postedRan = false;
    closer.whileUp([&] { pump.post([&] { postedRan = true; }); });
    window.showMessage(text);
    const auto seen = closer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"信息：");
    EXPECT_EQ(seen[0].text, L"串口打开失败！   \r\n\r\n1.");
    EXPECT_FALSE(seen[0].ownerWindowEnabled);
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
    pumpMilliseconds(1);
    EXPECT_TRUE(postedRan);
}

TEST_F(Win32WindowTest, DestroyRaisesAboutToBeDestroyedWhileTheControlsStillExist) {
    bool controlsAlive = false;
    bool existed = false;
    onEvent = [&](WindowEvent event, std::optional<Control>) {
        if (event == WindowEvent::aboutToBeDestroyed) {
            controlsAlive = IsWindow(handleOf(Control::接收数据文本框)) != FALSE;
            existed = window.windowExists();
            window.setText(Control::接收数据文本框, "late");
        }
    };
    HWND main = window.handle();
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(countOf(WindowEvent::aboutToBeDestroyed), 1);
    EXPECT_TRUE(controlsAlive);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(window.windowExists());
    // The logic may still call in after a wait; nothing breaks.
    window.setText(Control::接收数据文本框, "gone");
    EXPECT_EQ(window.getText(Control::接收数据文本框), "");
    EXPECT_EQ(window.selectedIndex(Control::串口号组合框), -1);
    // No message box comes up for a window that is gone.
    testing::MessageBoxCloser closer;
    window.showMessage("gone");
    EXPECT_TRUE(closer.seen().empty());
}

TEST_F(Win32WindowTest, ClosingDuringAWaitInsideAClickHandlerLeavesTheHandlerSafe) {
    bool handlerEnded = false;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event == WindowEvent::clicked && control == Control::读取按钮) {
            PostMessageW(window.handle(), WM_CLOSE, 0, 0);
            pumpMilliseconds(50);  // the window goes away in here
            window.setText(Control::接收数据文本框, "after");
            window.setCaption(Control::读取按钮, "x");
            handlerEnded = !window.windowExists();
        }
    };
    SendMessageW(handleOf(Control::读取按钮), BM_CLICK, 0, 0);
    EXPECT_TRUE(handlerEnded);
    EXPECT_EQ(countOf(WindowEvent::aboutToBeDestroyed), 1);
}

}  // namespace
}  // namespace dm::win32
