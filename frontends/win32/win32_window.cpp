#include "win32_window.hpp"

#include <algorithm>
#include <utility>

#include "dpi_awareness.hpp"
#include "dpi_scaling.hpp"
#include "group_frame.hpp"
#include "resource_ids.h"
#include "support/literals.hpp"
#include "wide_text.hpp"
#include "window/layout_table.hpp"

namespace dm::win32 {
namespace {

constexpr wchar_t mainWindowClass[] = L"DualmasterMainWindow";
// Posted once the notifications of one user action in a list are all in.
constexpr UINT settleChoiceMessage = WM_APP + 0x101;
// Of Windows 8.1 and 10 (1703), named here for older headers.
constexpr UINT dpiChangedMessage = 0x02E0;        // WM_DPICHANGED
constexpr UINT getDpiScaledSizeMessage = 0x02E4;  // WM_GETDPISCALEDSIZE
// Fixed frame with a title bar, the system menu and a minimise button.
constexpr DWORD mainWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void registerMainWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The exe's own icon, for the title bar, the taskbar and Alt+Tab; none
    // (the system's default) where the module has no icon resource.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(DM_APP_ICON));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(DM_APP_ICON),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = mainWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance)
    : instance_(instance), fonts_(mainWindowLayout().fontFace) {}

Win32Window::~Win32Window() { destroy(); }

bool Win32Window::create(WindowEventSink events) {
    events_ = std::move(events);
    registerMainWindowClass(instance_, &Win32Window::windowProcedure);
    registerGroupFrameClass(instance_);
    const WindowLayout& layout = mainWindowLayout();
    window_ = CreateWindowExW(0, mainWindowClass, gbkToWide(layout.caption).c_str(),
                              mainWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, layout.outerWidth,
                              layout.outerHeight, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    dpi_ = dpiOfWindow(window_);
    const SIZE outer = outerSizeAt(dpi_);
    SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // In table order, which puts every frame before the controls inside it.
    for (const ControlLayout& control : mainWindowControls()) {
        const HWND parent = control.parent ? controls_[indexOf(*control.parent)].handle : window_;
        ControlState& state = controls_[indexOf(control.control)];
        state.handle = createControl(control, layout, parent, instance_, fonts_, dpi_);
        if (state.handle == nullptr) {
            destroy();
            return false;
        }
        state.textSet = Text(control.text);
        for (const ListEntry& entry : control.entries) {
            state.entries.emplace_back(Text(entry.text), entry.value);
        }
    }
    focus_.attach(window_, controls_[indexOf(Control::串口号组合框)].handle);
    exists_ = true;
    createdRaised_ = true;
    raise(WindowEvent::created);
    if (window_ == nullptr) {
        return false;  // the created handler closed it
    }
    centreOnScreen();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void Win32Window::destroy() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void Win32Window::dispatch(MSG& message) {
    if (window_ != nullptr && IsDialogMessageW(window_, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// The layout's outer size is the window's at 96 DPI. At another DPI its
// client area, the outer size less the frame at 96 DPI, is scaled like
// every other length, and the frame of that DPI goes around it.
SIZE Win32Window::outerSizeAt(int dpi) const {
    const WindowLayout& layout = mainWindowLayout();
    const RECT frameAtLayoutDpi = frameForDpi(mainWindowStyle, 0, layoutDpi);
    const RECT frame = frameForDpi(mainWindowStyle, 0, dpi);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    const int clientWidth = layout.outerWidth - (frameAtLayoutDpi.right - frameAtLayoutDpi.left);
    const int clientHeight = layout.outerHeight - (frameAtLayoutDpi.bottom - frameAtLayoutDpi.top);
    return SIZE{scaledForDpi(clientWidth, dpi) + frameWidth,
                scaledForDpi(clientHeight, dpi) + frameHeight};
}

void Win32Window::placeControlsAt(int dpi) {
    for (const ControlLayout& control : mainWindowControls()) {
        placeControl(controls_[indexOf(control.control)].handle, control, mainWindowLayout(),
                     fonts_, dpi);
    }
}

// Windows suggests the rectangle for the new DPI; answering
// WM_GETDPISCALEDSIZE has made its size the one of outerSizeAt.
void Win32Window::onDpiChanged(int dpi, const RECT& suggested) {
    if (dpi <= 0 || dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    placeControlsAt(dpi);
    InvalidateRect(window_, nullptr, TRUE);
}

void Win32Window::centreOnScreen() {
    RECT outer;
    GetWindowRect(window_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::raise(WindowEvent event, std::optional<Control> control) {
    if (events_) {
        events_(event, control);
    }
}

HWND Win32Window::usableHandle(Control control) const {
    return exists_ ? controls_[indexOf(control)].handle : nullptr;
}

// --- Window operations --------------------------------------------------

void Win32Window::setText(Control box, const Text& text) {
    HWND edit = usableHandle(box);
    if (edit == nullptr) {
        return;
    }
    ControlState& state = controls_[indexOf(box)];
    // The box's own EN_CHANGE is not the event: it may come once, twice or
    // not at all (unchanged text). The event is raised here, exactly once.
    ++state.ownChangesToIgnore;
    SetWindowTextW(edit, gbkToWide(text).c_str());
    --state.ownChangesToIgnore;
    state.textSet = text;
    state.changedByUser = false;
    raise(WindowEvent::textChanged, box);
}

Text Win32Window::getText(Control box) const {
    HWND edit = usableHandle(box);
    if (edit == nullptr) {
        return {};
    }
    const ControlState& state = controls_[indexOf(box)];
    // What the logic set comes back byte for byte, even where the control
    // cannot hold it (a line end in a single-line box, bytes outside GBK).
    return state.changedByUser ? wideToGbk(windowTextOf(edit)) : state.textSet;
}

void Win32Window::setCaption(Control button, const Text& caption) {
    if (HWND control = usableHandle(button)) {
        SetWindowTextW(control, gbkToWide(caption).c_str());
    }
}

void Win32Window::setEnabled(Control control, bool enabled) {
    if (HWND handle = usableHandle(control)) {
        if (!enabled) {
            focus_.release(handle);
        }
        EnableWindow(handle, enabled ? TRUE : FALSE);
    }
}

void Win32Window::selectItem(Control box, std::int32_t index) {
    HWND combo = usableHandle(box);
    if (combo == nullptr) {
        return;
    }
    const auto count = static_cast<std::int32_t>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    std::int32_t selection = index < 0 ? -1 : std::min(index, count - 1);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);  // raises nothing
}

std::int32_t Win32Window::selectedIndex(Control box) const {
    HWND combo = usableHandle(box);
    if (combo == nullptr) {
        return -1;
    }
    const auto selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return selection == CB_ERR ? -1 : static_cast<std::int32_t>(selection);
}

Text Win32Window::itemText(Control box, std::int32_t index) const {
    const auto& entries = controls_[indexOf(box)].entries;
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) {
        return {};
    }
    return entries[static_cast<std::size_t>(index)].first;
}

std::int32_t Win32Window::itemValue(Control box, std::int32_t index) const {
    const auto& entries = controls_[indexOf(box)].entries;
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) {
        return -1;
    }
    return entries[static_cast<std::size_t>(index)].second;
}

void Win32Window::clearItems(Control box) {
    if (HWND combo = usableHandle(box)) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        controls_[indexOf(box)].entries.clear();
    }
}

std::int32_t Win32Window::addItem(Control box, const Text& text, std::int32_t value) {
    HWND combo = usableHandle(box);
    if (combo == nullptr) {
        return -1;
    }
    const auto index =
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(gbkToWide(text).c_str()));
    if (index < 0) {
        return -1;
    }
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    controls_[indexOf(box)].entries.emplace_back(text, value);
    return static_cast<std::int32_t>(index);
}

void Win32Window::showMessage(const Text& text) {
    if (!exists_) {
        return;  // with no window to come back to, a message would only hold up closing
    }
    HWND focused = focus_.current();
    // Owned by no window and modal for all of this thread's windows; its own
    // message loop goes on serving received bytes and posted calls.
    MessageBoxW(nullptr, gbkToWide(text).c_str(), gbkToWide(literal::messageCaption).c_str(),
                MB_OK | MB_TASKMODAL);
    // Closed, it hands the activation back to no window of its own accord.
    if (exists_) {
        focus_.activateWith(focused);
    }
}

// --- Messages -----------------------------------------------------------

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handleMessage(window, message, wParam, lParam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
            return colourOf(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ACTIVATE:
            focus_.onActivate(wParam);
            return 0;
        case getDpiScaledSizeMessage: {
            *reinterpret_cast<SIZE*>(lParam) = outerSizeAt(static_cast<int>(wParam));
            return TRUE;
        }
        case WM_GETMINMAXINFO: {
            // The window keeps its size also where it is larger than the
            // screen, as it may be on a small screen of a high DPI.
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const SIZE outer = outerSizeAt(dpi_);
            limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, outer.cx);
            limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, outer.cy);
            return 0;
        }
        case dpiChangedMessage:
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case settleChoiceMessage:
            if (auto box = controlOfId(static_cast<int>(wParam))) {
                settleChoice(*box);
            }
            return 0;
        case WM_DESTROY:
            // The controls still exist here; they are destroyed after it.
            if (createdRaised_) {
                raise(WindowEvent::aboutToBeDestroyed);
            }
            return 0;
        case WM_NCDESTROY:
            exists_ = false;
            forgetControls();
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Win32Window::forgetControls() {
    window_ = nullptr;
    focus_.detach();
    createdRaised_ = false;
    for (ControlState& state : controls_) {
        state = ControlState{};
    }
}

void Win32Window::onCommand(int id, int notification) {
    const std::optional<Control> control = controlOfId(id);
    if (!control || !exists_) {
        return;
    }
    ControlState& state = controls_[indexOf(*control)];
    switch (layoutOf(*control).kind) {
        case ControlKind::button:
            if (notification == BN_CLICKED) {
                // The handler runs the exchange, during which the button is
                // disabled and so loses the focus; it gets it back after.
                HWND focused = focus_.current();
                raise(WindowEvent::clicked, control);
                if (exists_) {
                    focus_.returnTo(focused);
                }
            }
            break;
        case ControlKind::editBox:
            if (notification == EN_CHANGE && state.ownChangesToIgnore == 0) {
                state.changedByUser = true;
                raise(WindowEvent::textChanged, control);
            }
            break;
        case ControlKind::comboBox:
            onListNotification(*control, notification);
            break;
        default:
            break;
    }
}

// The user's confirmed choice: CBN_SELENDOK (an entry clicked or taken with
// Enter), or CBN_SELCHANGE while the list is closed (arrow keys on the closed
// box). CBN_SELCHANGE while the list is open is only browsing, and a
// CBN_SELENDCANCEL (Escape, a click elsewhere) cancels whatever else the same
// action notified. The toolkits differ in which of these they send and in
// what order, so they are collected and settled once, by a posted message,
// after the box has finished with the action: by then the new selection is in
// place.
void Win32Window::onListNotification(Control box, int notification) {
    ControlState& state = controls_[indexOf(box)];
    switch (notification) {
        case CBN_DROPDOWN:
            raise(WindowEvent::listAboutToDropDown, box);
            return;
        case CBN_SELENDOK:
            state.choiceConfirmed = true;
            break;
        case CBN_SELCHANGE:
            if (SendMessageW(state.handle, CB_GETDROPPEDSTATE, 0, 0)) {
                return;
            }
            state.choiceConfirmed = true;
            break;
        case CBN_SELENDCANCEL:
            state.choiceCancelled = true;
            break;
        default:
            return;
    }
    if (!state.choiceSettlePosted) {
        state.choiceSettlePosted = true;
        PostMessageW(window_, settleChoiceMessage, static_cast<WPARAM>(controlId(box)), 0);
    }
}

void Win32Window::settleChoice(Control box) {
    ControlState& state = controls_[indexOf(box)];
    const bool chosen = state.choiceConfirmed && !state.choiceCancelled;
    state.choiceConfirmed = false;
    state.choiceCancelled = false;
    state.choiceSettlePosted = false;
    if (chosen) {
        raise(WindowEvent::itemChosen, box);
    }
}

LRESULT Win32Window::colourOf(HDC context, HWND control) {
    const std::optional<Control> which = controlOfId(GetDlgCtrlID(control));
    if (!which) {
        return DefWindowProcW(window_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                              reinterpret_cast<LPARAM>(control));
    }
    const ControlLayout& layout = layoutOf(*which);
    if (layout.kind == ControlKind::editBox) {
        // A disabled edit box asks here too: keep it black on white.
        SetTextColor(context, toColorRef(black));
        SetBkColor(context, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    SetTextColor(context, toColorRef(layout.textColour));
    SetBkColor(context, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace dm::win32
