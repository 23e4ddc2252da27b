#include "window_focus.hpp"

#include <QWidget>

namespace dm::qt {

bool WindowFocus::canTakeFocus(const QWidget* control) {
    return control != nullptr && control->isEnabled() && control->isVisibleTo(control->window()) &&
           control->focusPolicy() != Qt::NoFocus;
}

QWidget* WindowFocus::current() const {
    QWidget* focused = window_->focusWidget();
    return focused != nullptr && focused != window_ && window_->isAncestorOf(focused) ? focused
                                                                                      : nullptr;
}

void WindowFocus::returnTo(QWidget* control) {
    QWidget* target = canTakeFocus(control) ? control : home_;
    if (canTakeFocus(target)) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void WindowFocus::activateWith(QWidget* control) {
    window_->activateWindow();
    returnTo(control);
}

void WindowFocus::release(QWidget* control) {
    // Disabling the window's focus widget would move the focus on to the
    // next one in the chain; taken away first, it stays with the window.
    if (control != nullptr && control == window_->focusWidget()) {
        control->clearFocus();
    }
}

}  // namespace dm::qt
