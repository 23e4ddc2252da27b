#pragma once

class QWidget;

namespace dm::qt {

// Keeps the keyboard focus in the main window where the toolkit would lose
// it or move it on its own. When the logic disables the control that has the
// focus (a button, for the exchange it started), the focus waits on the
// window itself rather than moving to the next control, where a key could
// change a value meanwhile; when the exchange has ended, or a message box
// has been closed, it goes back to a control: the one that had it, if that
// can take it again, else `home` (the port list).
class WindowFocus {
public:
    WindowFocus(QWidget* window, QWidget* home) : window_(window), home_(home) {}

    // The control of the window that has the focus, or none.
    QWidget* current() const;
    // Gives the focus to `control` if it can take it, else to home. In an
    // inactive window, the control gets it when the window is next activated.
    void returnTo(QWidget* control);
    // Activates the window and gives the focus back as returnTo does.
    void activateWith(QWidget* control);
    // To be called before `control` is disabled: where it has the focus, the
    // window itself takes it over.
    void release(QWidget* control);

private:
    static bool canTakeFocus(const QWidget* control);

    QWidget* window_;
    QWidget* home_;
};

}  // namespace dm::qt
