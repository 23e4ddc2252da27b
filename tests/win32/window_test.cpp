// The Win32 main window, in-process under the real (or Wine's) user32: its
// control tree against the layout table, the typing filter, the user's edits,
// the lists' events, clicks, the dialog keys, colours, the task-modal message
// box as Windows shows it, and the layout scaled to the screen's DPI. The
// rules every window keeps are the contract's
// (window_operations_contract_test.cpp). The suite passes at
// any DPI of the desktop; DM_EXPECTED_DPI, when set, is the DPI the window
// must find.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dpi_awareness.hpp"
#include "dpi_scaling.hpp"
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
        declareDpiAwareness();  // as the exe's manifest does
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
    void pumpMilliseconds(int milliseconds) {
        pump.pumpFor(std::chrono::milliseconds(milliseconds));
    }
    void key(Control control, WPARAM virtualKey) {
        SendMessageW(handleOf(control), WM_KEYDOWN, virtualKey, 0);
        SendMessageW(handleOf(control), WM_KEYUP, virtualKey, 0);
        pumpMilliseconds(30);  // the settled choice is posted
    }
    // A key pressed and released on the focused control, through the main
    // loop's handling of each message.
    void pressKey(WPARAM virtualKey) {
        HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, virtualKey, 0);
        PostMessageW(focus, WM_KEYUP, virtualKey, 0xC0000000);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            window.dispatch(message);
        }
    }

    // Tab until `control` has the focus; false if it is never reached.
    bool tabTo(Control control) {
        for (std::size_t i = 0; i < controlCount && GetFocus() != handleOf(control); ++i) {
            pressKey(VK_TAB);
        }
        return GetFocus() == handleOf(control);
    }

    static LOGFONTW fontOf(HWND control) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        return font;
    }
    // Place, size and font: the layout table's, scaled to that DPI.
    void expectPlacedAt(const ControlLayout& layout, int dpi) const {
        HWND control = handleOf(layout.control);
        HWND parent = layout.parent ? handleOf(*layout.parent) : window.handle();
        RECT area;
        GetWindowRect(control, &area);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
        const Rect expected = scaledForDpi(layout.geometry, dpi);
        EXPECT_EQ(area.left, expected.x);
        EXPECT_EQ(area.top, expected.y);
        EXPECT_EQ(area.right - area.left, expected.width);
        if (layout.kind != ControlKind::comboBox) {  // a closed combo box is one line tall
            EXPECT_EQ(area.bottom - area.top, expected.height);
        }
        if (layout.kind != ControlKind::groupFrame) {
            EXPECT_EQ(fontOf(control).lfHeight, -fontHeightForDpi(layout.fontPixelHeight, dpi));
        }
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

// AdjustWindowRectExForDpi, which Windows 7 lacks: the frame of the main
// window at that DPI, as Windows gives it.
std::optional<RECT> windowFrameAt(HWND window, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT frame{0, 0, 0, 0};
    if (adjust == nullptr ||
        !adjust(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), static_cast<UINT>(dpi))) {
        return std::nullopt;
    }
    return frame;
}

int widthOf(const RECT& r) { return r.right - r.left; }
int heightOf(const RECT& r) { return r.bottom - r.top; }

TEST_F(Win32WindowTest, TheWindowIsCreatedFromTheLayoutTableAndShownAfterItsCreatedEvent) {
    const WindowLayout& layout = mainWindowLayout();
    if (const char* expected = std::getenv("DM_EXPECTED_DPI")) {
        ASSERT_EQ(window.dpi(), std::atoi(expected)) << "the desktop's DPI did not take effect";
    }
    RECT outer;
    GetWindowRect(window.handle(), &outer);
    if (window.dpi() == layoutDpi) {
        EXPECT_EQ(widthOf(outer), layout.outerWidth);
        EXPECT_EQ(heightOf(outer), layout.outerHeight);
    }
    // At every DPI the client area is the one of 96 DPI, scaled.
    const auto frameAtLayoutDpi = windowFrameAt(window.handle(), layoutDpi);
    if (frameAtLayoutDpi) {
        RECT client;
        GetClientRect(window.handle(), &client);
        EXPECT_EQ(client.right,
                  scaledForDpi(layout.outerWidth - widthOf(*frameAtLayoutDpi), window.dpi()));
        EXPECT_EQ(client.bottom,
                  scaledForDpi(layout.outerHeight - heightOf(*frameAtLayoutDpi), window.dpi()));
    }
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

        expectPlacedAt(layout, window.dpi());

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
        const LOGFONTW font = fontOf(control);
        EXPECT_EQ(std::wstring(font.lfFaceName), gbkToWide(mainWindowLayout().fontFace));
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
    }
}

// Box and dropped list within the layout's height at every DPI, the list of
// whole entries, as many as fit. With common controls 6 the list would
// otherwise show all nine entries of a baud list, whatever the height.
TEST_F(Win32WindowTest, DroppedListsShowWholeEntriesWithinTheLayoutsHeight) {
    const int dropHeight = scaledForDpi(mainWindowLayout().comboDropHeight, window.dpi());
    for (const Control box :
         {Control::COM1波特率组合框, Control::COM2校验位组合框, Control::串口号组合框}) {
        SCOPED_TRACE(std::string(controlName(box)));
        HWND combo = handleOf(box);
        COMBOBOXINFO parts{};
        parts.cbSize = sizeof parts;
        ASSERT_TRUE(GetComboBoxInfo(combo, &parts));
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
        RECT closed;
        RECT list;
        RECT entriesArea;
        GetWindowRect(combo, &closed);
        GetWindowRect(parts.hwndList, &list);
        GetClientRect(parts.hwndList, &entriesArea);
        const auto entryHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        const auto entries = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        ASSERT_GT(entryHeight, 0);
        EXPECT_EQ(list.top, closed.bottom);
        EXPECT_LE(heightOf(closed) + heightOf(list), dropHeight);
        EXPECT_EQ(entriesArea.bottom % entryHeight, 0);
        const int shown = entriesArea.bottom / entryHeight;
        // One more entry would not fit.
        if (shown < entries) {
            EXPECT_GT(heightOf(closed) + heightOf(list) + entryHeight, dropHeight);
        }
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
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
            EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, i, 0),
                      static_cast<LRESULT>(layout.entries[i].value));
        }
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0),
                  static_cast<LRESULT>(layout.initialSelection));  // CB_ERR (-1): none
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

// A control's client area as it paints itself (WM_PRINTCLIENT), pixel by
// pixel as 0xRRGGBB.
struct ClientPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    }
};

ClientPicture pictureOf(HWND control) {
    RECT client;
    GetClientRect(control, &client);
    ClientPicture picture{client.right, client.bottom, {}};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = client.right;
    format.bmiHeader.biHeight = -client.bottom;  // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return picture;
    }
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(context, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context),
                 PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(first, first + static_cast<std::ptrdiff_t>(client.right) * client.bottom);
    SelectObject(context, old);
    DeleteObject(bitmap);
    DeleteDC(context);
    return picture;
}

// The disabled version box as it draws itself: black text on white, not the
// grey a disabled edit box draws on its own.
TEST_F(Win32WindowTest, TheDisabledVersionBoxDrawsBlackTextOnWhite) {
    const Control box = Control::版本号编辑框;
    ASSERT_FALSE(IsWindowEnabled(handleOf(box)));
    window.setText(box, "V1.00 ABC");
    const ClientPicture picture = pictureOf(handleOf(box));
    ASSERT_FALSE(picture.pixels.empty());
    // The darkest pixel of the text inside the border, by its brightest
    // channel: 0 for black, about 109 for the system's grey text.
    std::uint32_t darkest = 255;
    for (int y = 1; y + 1 < picture.height; ++y) {
        for (int x = 1; x + 1 < picture.width; ++x) {
            const std::uint32_t p = picture.at(x, y);
            darkest = std::min(darkest, std::max({p >> 16, (p >> 8) & 0xFF, p & 0xFF}));
        }
    }
    // Its thin border, which the box draws inside its client area, stays;
    // inside it the field is white.
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    const std::uint32_t frameAsPixel =
        (GetRValue(frame) << 16) | (GetGValue(frame) << 8) | GetBValue(frame);
    EXPECT_EQ(picture.at(0, 0), frameAsPixel);
    EXPECT_EQ(picture.at(picture.width - 1, picture.height - 1), frameAsPixel);
    EXPECT_EQ(picture.at(1, 1), 0xFFFFFFu);
    EXPECT_LE(darkest, 16u);

    // The colours it is drawn in are the window's for edit boxes.
    HDC probe = CreateCompatibleDC(nullptr);
    const auto brush =
        SendMessageW(window.handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(probe),
                     reinterpret_cast<LPARAM>(handleOf(box)));
    EXPECT_EQ(GetTextColor(probe), RGB(0, 0, 0));
    LOGBRUSH fill{};
    GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof fill, &fill);
    EXPECT_EQ(fill.lbColor, GetSysColor(COLOR_WINDOW));
    DeleteDC(probe);
}

// A version reply keeps its line end in the box, as the logic set it, but
// the box shows it as a single-line edit box does: not at all, so that
// "V1.00" stays centred.
TEST_F(Win32WindowTest, TheVersionBoxShowsNoLineEndOrOtherControlCharacter) {
    const Control box = Control::版本号编辑框;
    window.setText(box, "V1.00");
    const ClientPicture clean = pictureOf(handleOf(box));
    for (const Text& text : {Text("V1.00\r\n"), Text("\tV1.\x7F"
                                                     "00\r")}) {
        window.setText(box, text);
        EXPECT_TRUE(pictureOf(handleOf(box)).pixels == clean.pixels);
        EXPECT_EQ(window.getText(box), text);
    }
}

// No length limit: a pasted text or a reply longer than the edit box's
// default 30,000 characters arrives whole.
TEST_F(Win32WindowTest, EditBoxesHoldTextsLongerThanThirtyThousandCharacters) {
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == ControlKind::editBox) {
            EXPECT_GE(static_cast<unsigned long>(
                          SendMessageW(handleOf(layout.control), EM_GETLIMITTEXT, 0, 0)),
                      0x7FFFFFFEul)
                << controlName(layout.control);
        }
    }
    const std::wstring pasted(40000, L'7');
    for (const Control box : {Control::超时时间编辑框, Control::接收数据文本框}) {
        SCOPED_TRACE(std::string(controlName(box)));
        window.setText(box, "");
        SendMessageW(handleOf(box), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
        EXPECT_EQ(GetWindowTextLengthW(handleOf(box)), 40000);
        EXPECT_TRUE(window.getText(box) == Text(40000, '7'));
    }
    const Text reply = "+++@@@AAA=" + Text(40000, '5') + "\r\n";
    window.setText(Control::接收数据文本框, reply);
    EXPECT_TRUE(window.getText(Control::接收数据文本框) == reply);
}

// Tab moves the focus through the main loop's dialog keys; no button becomes
// the default, and Enter clicks nothing. The space bar clicks.
TEST_F(Win32WindowTest, TabMovesTheFocusAndEnterClicksNoButton) {
    SetFocus(handleOf(Control::轮询间隔编辑框));
    ASSERT_EQ(GetFocus(), handleOf(Control::轮询间隔编辑框));
    const auto isDefault = [&](Control button) {
        HWND handle = handleOf(button);
        return (GetWindowLongW(handle, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON ||
               (SendMessageW(handle, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
    };
    for (const Control button : {Control::读取按钮, Control::设置按钮}) {
        SCOPED_TRACE(std::string(controlName(button)));
        pressKey(VK_TAB);
        ASSERT_EQ(GetFocus(), handleOf(button));
        EXPECT_FALSE(isDefault(button));
        pressKey(VK_RETURN);
        EXPECT_EQ(countOf(WindowEvent::clicked, button), 0);
    }
    for (const Control button :
         {Control::连接按钮, Control::读取按钮, Control::设置按钮, Control::发送按钮}) {
        EXPECT_FALSE(isDefault(button)) << controlName(button);
    }
    pressKey(VK_SPACE);
    EXPECT_EQ(countOf(WindowEvent::clicked, Control::设置按钮), 1);
    EXPECT_EQ(countOf(WindowEvent::clicked, Control::读取按钮), 0);
}

TEST_F(Win32WindowTest, ThePortListHasTheFocusAtTheStart) {
    EXPECT_EQ(GetActiveWindow(), window.handle());
    EXPECT_EQ(GetFocus(), handleOf(Control::串口号组合框));
}

// Disabled for the exchange, the button loses the focus to the window,
// where keys go nowhere; the focus comes back when the exchange has ended,
// so that a second space clicks again. A button that stays disabled hands it
// to the port list, as a message box closed meanwhile does.
TEST_F(Win32WindowTest, AfterAnExchangeStartedWithTheSpaceBarTheFocusReturns) {
    const Control buttons[] = {Control::连接按钮, Control::读取按钮, Control::设置按钮,
                               Control::发送按钮};
    struct Case {
        bool buttonsBack;
        bool withMessage;
        Control focusAfter;
    } cases[] = {{true, false, Control::读取按钮},
                 {true, true, Control::读取按钮},
                 {false, false, Control::串口号组合框}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.buttonsBack << c.withMessage);
        HWND focusWhileRunning = nullptr;
        HWND focusAfterMessage = nullptr;
        HWND activeAfterMessage = nullptr;
        onEvent = [&](WindowEvent event, std::optional<Control> control) {
            if (event != WindowEvent::clicked || control != Control::读取按钮) {
                return;
            }
            for (const Control button : buttons) {
                window.setEnabled(button, false);
            }
            focusWhileRunning = GetFocus();
            pumpMilliseconds(20);
            if (c.withMessage) {
                testing::MessageBoxCloser closer(window.handle(),
                                                 testing::MessageBoxCloser::Answer::enterKey);
                window.showMessage("x");
                activeAfterMessage = GetActiveWindow();
                focusAfterMessage = GetFocus();
            }
            for (const Control button : buttons) {
                window.setEnabled(button, c.buttonsBack);
            }
        };
        for (const Control button : buttons) {
            window.setEnabled(button, true);
        }
        ASSERT_TRUE(tabTo(Control::读取按钮));
        events.clear();
        pressKey(VK_SPACE);
        ASSERT_EQ(countOf(WindowEvent::clicked, Control::读取按钮), 1);
        EXPECT_EQ(focusWhileRunning, window.handle());
        if (c.withMessage) {
            EXPECT_EQ(activeAfterMessage, window.handle());
            EXPECT_EQ(focusAfterMessage, handleOf(Control::串口号组合框));
        }
        EXPECT_EQ(GetFocus(), handleOf(c.focusAfter));
        if (c.buttonsBack) {
            pressKey(VK_SPACE);
            EXPECT_EQ(countOf(WindowEvent::clicked, Control::读取按钮), 2);
        }
    }
}

TEST_F(Win32WindowTest, AfterAMessageBoxTheWindowIsActiveWithTheFocusWhereItWas) {
    const Control box = Control::超时时间编辑框;
    ASSERT_TRUE(tabTo(box));
    {
        testing::MessageBoxCloser closer(window.handle(),
                                         testing::MessageBoxCloser::Answer::enterKey);
        window.showMessage("x");
        ASSERT_EQ(closer.seen().size(), 1u);
    }
    EXPECT_EQ(GetActiveWindow(), window.handle());
    EXPECT_EQ(GetFocus(), handleOf(box));
    window.setText(box, "");
    pressKey('5');
    EXPECT_EQ(window.getText(box), "5");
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
        Win32EventPump::processPendingEvents();
        EXPECT_EQ(textOf(handleOf(box)), L"");
        EXPECT_EQ(countOf(WindowEvent::textChanged, box), 0);
    }
    for (const wchar_t typed : {L'7', L'-'}) {
        SCOPED_TRACE(static_cast<int>(typed));
        window.setText(box, "");
        SendMessageW(handleOf(box), WM_IME_CHAR, typed, 0);
        // Whatever the edit box posted, dispatched now: a 1-ms wait on a busy
        // machine may end before it looks at the queue.
        Win32EventPump::processPendingEvents();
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

// The logic's GBK is shown as the characters it stands for; once the user
// changes the box, getText gives what the box holds, and the change is one
// text-changed event.
TEST_F(Win32WindowTest, TheLogicsTextIsShownInChineseUntilTheUserChangesIt) {
    const Control box = Control::接收数据文本框;
    window.setText(box, Text(literal::connectHint));
    EXPECT_EQ(textOf(handleOf(box)), gbkToWide(literal::connectHint));

    window.setText(box, "abc");
    events.clear();
    SendMessageW(handleOf(box), EM_SETSEL, 3, 3);
    SendMessageW(handleOf(box), WM_CHAR, L'd', 0);
    EXPECT_EQ(window.getText(box), "abcd");
    EXPECT_EQ(countOf(WindowEvent::textChanged, box), 1);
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

// Task-modal as Windows makes it: the window is disabled while the box is
// up, and enabled again after.
TEST_F(Win32WindowTest, TheMessageBoxIsTaskModalAndShowsTheTextExactly) {
    const Text text = "\xB4\xAE\xBF\xDA\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA1   \r\n\r\n1.";
    testing::MessageBoxCloser closer(window.handle());
    window.showMessage(text);
    const auto seen = closer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"信息：");
    EXPECT_EQ(seen[0].text, L"串口打开失败！   \r\n\r\n1.");
    EXPECT_FALSE(seen[0].ownerWindowEnabled);
    EXPECT_TRUE(IsWindowEnabled(window.handle()));
}

// The box's own message loop is not the pump's: a timer, the completion of a
// read (a watched event) and posted calls still reach the thread while the
// box is up, as received bytes must. The box is answered once all three have
// been served, or after ten seconds.
TEST_F(Win32WindowTest, WhileTheMessageBoxIsUpTimersWatchedEventsAndPostedCallsAreServed) {
    HANDLE readDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(readDone, nullptr);
    std::atomic<bool> watchServed = false;
    std::atomic<bool> timerFired = false;
    std::atomic<bool> postedRan = false;
    const auto watch = pump.watch(readDone, [&] { watchServed = true; });
    ASSERT_TRUE(watch);
    const auto timer = pump.makeTimer([&] { timerFired = true; });
    testing::MessageBoxCloser closer(window.handle());
    closer.whileUp([&] {
        SetEvent(readDone);
        // Armed on the window's thread, inside the box's loop.
        pump.post([&] {
            timer->start(std::chrono::milliseconds(30));
            postedRan = true;
        });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(watchServed && timerFired && postedRan) &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
    });
    window.showMessage("x");
    EXPECT_TRUE(watchServed);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(postedRan);
    CloseHandle(readDone);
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

TEST(DpiScaling, RoundsLengthsToTheNearestPixelHalvesAwayFromZeroAndFontHeightsDown) {
    struct Case {
        int length;
        int dpi;
        int scaled;
    };
    const Case cases[] = {{16, 96, 16},    {16, 144, 24}, {13, 144, 20}, {15, 144, 23},
                          {1, 144, 2},     {1, 120, 1},   {-3, 144, -5}, {-1, 120, -1},
                          {590, 120, 738}, {13, 192, 26}, {0, 144, 0},   {436, 168, 763}};
    for (const Case& c : cases) {
        EXPECT_EQ(scaledForDpi(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;
    }
    for (const int dpi : {72, 96, 120, 144, 168, 192, 240, 288}) {
        for (int length = -600; length <= 600; ++length) {
            ASSERT_EQ(scaledForDpi(length, dpi), MulDiv(length, dpi, layoutDpi))
                << length << " at " << dpi;
        }
    }
    const Rect scaled = scaledForDpi(Rect{33, 17, 87, 31}, 144);
    EXPECT_EQ(scaled.x, 50);
    EXPECT_EQ(scaled.y, 26);
    EXPECT_EQ(scaled.width, 131);
    EXPECT_EQ(scaled.height, 47);

    // 13 and 15 pixels at 150 % are 19.5 and 22.5: a font of 20 or 23 would
    // outgrow a label that is 1.5 times as wide.
    const Case fonts[] = {{16, 96, 16},  {13, 144, 19}, {15, 144, 22}, {16, 144, 24},
                          {13, 120, 16}, {15, 120, 18}, {13, 192, 26}, {16, 168, 28}};
    for (const Case& c : fonts) {
        EXPECT_EQ(fontHeightForDpi(c.length, c.dpi), c.scaled) << c.length << " at " << c.dpi;
    }
}

// Moved to a monitor of another DPI, the window takes the size it asked
// for at the rectangle Windows suggests, and every control its place and
// font at the new DPI.
TEST_F(Win32WindowTest, ADpiChangeRescalesTheWindowAndEveryControl) {
    const int newDpi = window.dpi() == 192 ? 144 : 192;
    SIZE asked{};
    ASSERT_TRUE(SendMessageW(window.handle(), 0x02E4 /* WM_GETDPISCALEDSIZE */,
                             static_cast<WPARAM>(newDpi), reinterpret_cast<LPARAM>(&asked)));
    if (const auto frame = windowFrameAt(window.handle(), newDpi)) {
        const auto frameAtLayoutDpi = windowFrameAt(window.handle(), layoutDpi);
        const WindowLayout& layout = mainWindowLayout();
        EXPECT_EQ(asked.cx, scaledForDpi(layout.outerWidth - widthOf(*frameAtLayoutDpi), newDpi) +
                                widthOf(*frame));
        EXPECT_EQ(asked.cy, scaledForDpi(layout.outerHeight - heightOf(*frameAtLayoutDpi), newDpi) +
                                heightOf(*frame));
    }
    RECT outer;
    GetWindowRect(window.handle(), &outer);
    RECT suggested{outer.left + 40, outer.top + 30, outer.left + 40 + asked.cx,
                   outer.top + 30 + asked.cy};
    SendMessageW(window.handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.dpi(), newDpi);
    RECT moved;
    GetWindowRect(window.handle(), &moved);
    EXPECT_EQ(moved.left, suggested.left);
    EXPECT_EQ(moved.top, suggested.top);
    EXPECT_EQ(widthOf(moved), asked.cx);
    EXPECT_EQ(heightOf(moved), asked.cy);
    for (const ControlLayout& layout : mainWindowControls()) {
        SCOPED_TRACE(std::string(controlName(layout.control)));
        expectPlacedAt(layout, newDpi);
    }
}

}  // namespace
}  // namespace dm::win32
