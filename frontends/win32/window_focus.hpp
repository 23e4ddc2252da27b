#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// Keeps the keyboard focus on the main window's controls where Windows would
// leave it nowhere. A window that is not a dialog gets no focus for its
// controls when it is activated, a disabled control loses the focus to no
// window, and a message box owned by no window hands the activation back to
// none. So: the port list (`home`) has the focus at the start; the focus
// comes back where it was whenever the window is activated again; while the
// control with the focus is disabled (a button, for the exchange it
// started) the window itself holds the focus, so that keys go nowhere and
// make no sound; when the exchange has ended, or a message box has closed,
// the focus returns to the control that had it if that can take it again,
// else to home.
class WindowFocus {
public:
    void attach(HWND window, HWND home);
    void detach() { *this = WindowFocus{}; }

    // The window's control that has the focus, or none.
    HWND current() const;
    // Gives the focus to `control` if it can take it, else to home; in an
    // inactive window, when it is next activated.
    void returnTo(HWND control);
    // Brings the window to the front, active, with the focus as returnTo.
    void activateWith(HWND control);
    // To be called before `control` is disabled: where it has the focus, the
    // window itself takes it over.
    void release(HWND control);
    // WM_ACTIVATE: the focus is kept when the window is deactivated and
    // given back when it is activated; DefWindowProc would put it on the
    // window itself.
    void onActivate(WPARAM activation);

private:
    static bool canTakeFocus(HWND control);
    HWND targetFor(HWND control) const;

    HWND window_ = nullptr;
    HWND home_ = nullptr;
    // Where the focus goes when the window is next activated: a control, or
    // the window itself while it holds the focus.
    HWND restored_ = nullptr;
};

}  // namespace dm::win32
