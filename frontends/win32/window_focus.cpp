/*
 * Keeps in restored_ the place the keyboard focus belongs, and puts it there when the window is
 * active. Deactivation records the focus and activation restores it. A control that is disabled or
 * hidden gives way to home_, then to the window itself.
 */
#include "window_focus.hpp"

namespace dm::win32 {

void WindowFocus::attach(HWND window, HWND home) {
    window_ = window;
    home_ = home;
    restored_ = home;
}

bool WindowFocus::canTakeFocus(HWND control) {
    return control != nullptr && IsWindowEnabled(control) != FALSE &&
           IsWindowVisible(control) != FALSE;
}

HWND WindowFocus::targetFor(HWND control) const {
    if (canTakeFocus(control)) {
        return control;
    }
    return canTakeFocus(home_) ? home_ : window_;
}

// Focus on the window itself counts as none, which targetFor later turns into home_.
HWND WindowFocus::current() const {
    HWND focused = GetFocus();
    return focused != nullptr && IsChild(window_, focused) != FALSE ? focused : nullptr;
}

void WindowFocus::returnTo(HWND control) {
    if (window_ == nullptr) {
        return;
    }
    restored_ = targetFor(control);
    // While another window is active, only restored_ changes; onActivate applies it later.
    if (GetActiveWindow() == window_) {
        SetFocus(restored_);
    }
}

void WindowFocus::activateWith(HWND control) {
    if (window_ == nullptr) {
        return;
    }
    // Set before SetForegroundWindow, whose WM_ACTIVATE makes onActivate read it.
    restored_ = targetFor(control);
    // Allowed: the user has just answered this program's message box.
    SetForegroundWindow(window_);
    if (GetActiveWindow() == window_) {
        SetFocus(restored_);
    }
}

// Must run before the control is disabled: a disabled control left with the focus would swallow
// the keys.
void WindowFocus::release(HWND control) {
    if (window_ != nullptr && control != nullptr && GetFocus() == control) {
        SetFocus(window_);
    }
}

void WindowFocus::onActivate(WPARAM activation) {
    if (window_ == nullptr) {
        return;
    }
    if (LOWORD(activation) == WA_INACTIVE) {
        HWND focused = GetFocus();
        if (focused == window_ || (focused != nullptr && IsChild(window_, focused) != FALSE)) {
            restored_ = focused;
        }
        return;
    }
    const bool minimised = HIWORD(activation) != 0;
    if (!minimised) {
        SetFocus(restored_ == window_ ? window_ : targetFor(restored_));
    }
}

}  // namespace dm::win32
