#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "window/controls.hpp"
#include "window/layout_table.hpp"
#include "window_focus.hpp"

namespace dm::qt {

// Item data roles of the combo boxes' entries.
inline constexpr int itemValueRole = Qt::UserRole;
inline constexpr int itemGbkTextRole = Qt::UserRole + 1;

// MainWindow on Qt widgets, built from the core's layout table. Every event the
// window raises goes to `events`; which ones have handlers is the logic's
// business.
//
// Closing: the about-to-be-destroyed event runs while the controls exist,
// then `controlsGone` runs (from then on the logic sees no window) and the
// window disappears. Qt forbids deleting a widget inside its own event
// handler, and a close may arrive inside a handler's nested wait, so the
// widgets themselves are deleted by the owner once the message loop has
// ended; `finished` runs as soon as no handler of the window is running any
// more, which is the moment to end the message loop.
// No Q_OBJECT: it needs no signals of its own, and moc cannot read the
// control list that controls.hpp includes.
class QtMainWindow final : public QWidget {
public:
    using EventSink = std::function<void(WindowEvent, std::optional<Control>)>;

    explicit QtMainWindow(EventSink events);

    QWidget* control(Control control) const { return controls_[indexOf(control)]; }
    template <typename Widget>
    Widget* controlAs(Control control) const {
        return qobject_cast<Widget*>(this->control(control));
    }

    // Raises one of the window's events; runs its handler to completion. A
    // click's handler runs the whole exchange; when it returns, the focus
    // goes back to the control that had it at the click (WindowFocus).
    void raiseEvent(WindowEvent event, std::optional<Control> control = std::nullopt);

    WindowFocus& focus() { return focus_; }

    // Shows the window with the outer size of the layout, centred on its
    // screen, the focus on the port list.
    void showCentred();
    bool closed() const { return closed_; }

    std::function<void()> controlsGone;
    std::function<void()> finished;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildControl(const ControlLayout& layout);
    QWidget* makeWidget(const ControlLayout& layout, QWidget* parent);
    void applyCommonStyle(QWidget* widget, const ControlLayout& layout);
    // Makes the outer size (frame included) the layout's, once the window
    // manager's frame is known, and centres the window.
    void fitOuterSize();
    void finishWhenUnwound();

    EventSink events_;
    std::array<QWidget*, controlCount> controls_{};
    WindowFocus focus_{this, nullptr};
    int runningHandlers_ = 0;
    bool closed_ = false;
    bool finishPending_ = false;
    bool centred_ = false;
    QMargins fittedMargins_;
};

}  // namespace dm::qt
