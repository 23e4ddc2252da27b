/*
 * Builds the fixed-size main window from the layout table and turns the controls' Qt signals into
 * calls of one event sink. Construction creates, places and styles the controls and files them in
 * controls_ by their Control value. Signals reach the sink through raiseEvent, which counts the
 * calls in progress in runningHandlers_. Closing sends a last event, sets closed_ and calls
 * finished only when that count is back at zero. Showing and moving share fitOuterSize, which
 * holds the size with the frame at the layout's figures.
 */
#include "qt_main_window.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <limits>

#include "digit_key_filter.hpp"
#include "drop_list_combo_box.hpp"
#include "edit_box.hpp"
#include "gbk_qstring.hpp"
#include "group_frame.hpp"
#include "support/gbk.hpp"
#include "window_fonts.hpp"

namespace dm::qt {
namespace {

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF8000 becomes (255, 128,
// 0).
QColor colourOf(Colour rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

}  // namespace

QtMainWindow::QtMainWindow(EventSink events) : QWidget(nullptr), events_(std::move(events)) {
    const WindowLayout& window = mainWindowLayout();
    setWindowTitle(fromGbk(window.caption));
    // Fixed frame with a title bar, system menu, minimise and close; no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The frame's margins are still unknown here; fitOuterSize takes them off once the window has
    // them.
    setFixedSize(window.outerWidth, window.outerHeight);

    // Frames first: the other controls are their children.
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == ControlKind::groupFrame) {
            buildControl(layout);
        }
    }
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind != ControlKind::groupFrame) {
            buildControl(layout);
        }
    }
    // Must follow both passes, since the box has to exist before it can be handed over.
    focus_ = WindowFocus(this, control(Control::串口号组合框));
}

void QtMainWindow::buildControl(const ControlLayout& layout) {
    // A control's parent has to be built before it, and its geometry then counts from that
    // parent's top-left corner.
    QWidget* parent = layout.parent ? control(*layout.parent) : this;
    QWidget* widget = makeWidget(layout, parent);
    widget->setObjectName(
        QString::fromUtf8(controlName(layout.control).data(),
                          static_cast<qsizetype>(controlName(layout.control).size())));
    const Rect& g = layout.geometry;
    widget->setGeometry(g.x, g.y, g.width, g.height);
    applyCommonStyle(widget, layout);
    widget->setEnabled(layout.enabled);
    widget->setVisible(layout.visible);
    controls_[indexOf(layout.control)] = widget;
}

QWidget* QtMainWindow::makeWidget(const ControlLayout& layout, QWidget* parent) {
    const Control name = layout.control;
    switch (layout.kind) {
        case ControlKind::groupFrame:
            return new GroupFrame(parent);
        case ControlKind::label: {
            auto* label = new QLabel(fromGbk(layout.text), parent);
            // Plain text: an "&" is drawn like any other character.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setWordWrap(false);
            label->setFocusPolicy(Qt::NoFocus);
            return label;
        }
        case ControlKind::editBox: {
            auto* edit = new EditBox(layout.border, parent);
            // The first text is set before textChanged is connected, so building the window raises
            // no event.
            edit->setText(fromGbk(layout.text));
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setAlignment((layout.centred ? Qt::AlignHCenter : Qt::AlignLeft) |
                               Qt::AlignVCenter);
            if (layout.digitFilter) {
                // The edit box owns its filter, which goes when the box does.
                edit->installEventFilter(new DigitKeyFilter(edit));
            }
            // Text set by the program is announced by the window operations,
            // which keep this signal quiet meanwhile; this one is the user's.
            connect(edit, &QLineEdit::textChanged, this,
                    [this, name] { raiseEvent(WindowEvent::textChanged, name); });
            return edit;
        }
        case ControlKind::comboBox: {
            const WindowLayout& window = mainWindowLayout();
            auto* combo =
                new DropListComboBox(window.comboDropHeight, window.comboEntryExtraHeight, parent);
            for (const ListEntry& entry : layout.entries) {
                combo->addItem(fromGbk(entry.text), entry.value);
                // The entry's GBK bytes are copied beside the converted text, so they can be read
                // back without converting from UTF-16. addItem has just appended the entry, hence
                // count() - 1.
                combo->setItemData(
                    combo->count() - 1,
                    QByteArray(entry.text.data(), static_cast<qsizetype>(entry.text.size())),
                    itemGbkTextRole);
            }
            // Comes after the filling, because a combo box selects entry 0 by itself when its
            // first entry arrives.
            combo->setCurrentIndex(layout.initialSelection);
            combo->aboutToDropDown = [this, name] {
                raiseEvent(WindowEvent::listAboutToDropDown, name);
            };
            // activated: the user's confirmed choice only; neither Escape nor
            // a selection made by the program raises it.
            connect(combo, &QComboBox::activated, this,
                    [this, name] { raiseEvent(WindowEvent::itemChosen, name); });
            return combo;
        }
        case ControlKind::button: {
            auto* button = new QPushButton(fromGbk(layout.text), parent);
            button->setAutoDefault(false);
            button->setDefault(false);
            connect(button, &QPushButton::clicked, this,
                    [this, name] { raiseEvent(WindowEvent::clicked, name); });
            return button;
        }
        case ControlKind::checkBox: {
            // No signal is connected, so ticking the box raises no event.
            auto* check = new QCheckBox(fromGbk(layout.text), parent);
            check->setChecked(layout.checked);
            return check;
        }
    }
    // Reached only by a kind outside the cases above; buildControl uses the result without a null
    // check.
    return new QWidget(parent);
}

void QtMainWindow::applyCommonStyle(QWidget* widget, const ControlLayout& layout) {
    widget->setFont(windowFont(mainWindowLayout().fontFace, layout.fontPixelHeight));
    // Starting from the widget's own palette keeps the roles not set below; frames and buttons
    // keep all of theirs.
    QPalette palette = widget->palette();
    switch (layout.kind) {
        case ControlKind::label:
        case ControlKind::checkBox:
            palette.setColor(QPalette::WindowText, colourOf(layout.textColour));
            break;
        case ControlKind::editBox:
        case ControlKind::comboBox:
            // In every state: the disabled version box is black on white too.
            palette.setColor(QPalette::All, QPalette::Base, Qt::white);
            palette.setColor(QPalette::All, QPalette::Text, colourOf(layout.textColour));
            palette.setColor(QPalette::All, QPalette::ButtonText, colourOf(layout.textColour));
            break;
        default:
            break;
    }
    widget->setPalette(palette);
}

void QtMainWindow::raiseEvent(WindowEvent event, std::optional<Control> control) {
    // Once closed the window raises nothing but its own farewell.
    if (closed_ || !events_) {
        return;
    }
    // Noted before the sink runs, because the handler may move the focus itself.
    QWidget* focusedAtClick = event == WindowEvent::clicked ? focus_.current() : nullptr;
    // A count rather than a flag, since a handler can lead to further events. If a click handler
    // closes the window, the count goes 1, 2, 1 and finished waits; it runs here when the click
    // handler returns and the count is 0.
    ++runningHandlers_;
    events_(event, control);
    --runningHandlers_;
    // closed_ is tested again because the sink may have closed the window, after which the focus
    // must be left alone.
    if (event == WindowEvent::clicked && !closed_) {
        focus_.returnTo(focusedAtClick);
    }
    if (finishPending_ && runningHandlers_ == 0) {
        finishWhenUnwound();
    }
}

void QtMainWindow::showCentred() {
    focus_.returnTo(control(Control::串口号组合框));
    // Fitted before showing so that the window opens in place, and again afterwards in case the
    // frame's margins have become known.
    fitOuterSize();
    show();
    fitOuterSize();
}

void QtMainWindow::fitOuterSize() {
    const WindowLayout& window = mainWindowLayout();
    const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // With a layout of 800 by 600 and margins of 4 left, right and below and 30 above, the inside
    // becomes 792 by 566. New margins also clear centred_, so the window is centred again.
    if (margins != fittedMargins_ || !centred_) {
        fittedMargins_ = margins;
        setFixedSize(window.outerWidth - margins.left() - margins.right(),
                     window.outerHeight - margins.top() - margins.bottom());
        centred_ = false;
    }
    if (centred_) {
        return;
    }
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // centred_ stays false without a screen, so the next call tries again.
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // move() places the frame's top-left corner.
    move(area.x() + (area.width() - window.outerWidth) / 2,
         area.y() + (area.height() - window.outerHeight) / 2);
    centred_ = true;
}

void QtMainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager's frame becomes known only after the first show.
    if (isVisible() && windowHandle() && windowHandle()->frameMargins() != fittedMargins_) {
        // The move made in there brings another moveEvent, but fittedMargins_ is already up to
        // date and the recursion ends. For the same reason a window dragged by the user is not
        // pulled back to the centre.
        fitOuterSize();
    }
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    // Nothing asks for confirmation and nothing can refuse.
    event->accept();
    if (closed_) {
        return;
    }
    if (events_) {
        ++runningHandlers_;
        // The sink runs while closed_ is still false and before controlsGone, so it can still use
        // the controls.
        events_(WindowEvent::aboutToBeDestroyed, std::nullopt);
        --runningHandlers_;
    }
    closed_ = true;
    if (controlsGone) {
        controlsGone();
    }
    finishPending_ = true;
    // Closed from the event loop, the count is 0 and finished runs at once; closed from inside a
    // handler, the outermost raiseEvent runs it.
    if (runningHandlers_ == 0) {
        finishWhenUnwound();
    }
}

void QtMainWindow::finishWhenUnwound() {
    // Cleared before the call, so that one close does not run finished twice.
    finishPending_ = false;
    if (finished) {
        finished();
    }
}

}  // namespace dm::qt
