#include "qt_window_operations.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>

#include "gbk_qstring.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"

namespace dm::qt {
namespace {

Text toGbk(const QString& text) { return utf8ToGbk(text.toStdString()); }

}  // namespace

void QtWindowOperations::attach(QtMainWindow* window) {
    window_ = window;
    gone_ = false;
    lastSet_ = {};
    exists_.store(window != nullptr);
}

void QtWindowOperations::detach() {
    exists_.store(false);
    gone_ = window_ != nullptr;
    window_ = nullptr;
}

QtMainWindow* QtWindowOperations::usable() const {
    if (exists_.load() && window_) {
        return window_;
    }
    if (gone_) {
        ++callsAfterDestruction_;
    }
    return nullptr;
}

QLineEdit* QtWindowOperations::edit(Control box) const {
    QtMainWindow* window = usable();
    return window ? window->controlAs<QLineEdit>(box) : nullptr;
}

QComboBox* QtWindowOperations::combo(Control box) const {
    QtMainWindow* window = usable();
    return window ? window->controlAs<QComboBox>(box) : nullptr;
}

void QtWindowOperations::setText(Control box, const Text& text) {
    QLineEdit* line = edit(box);
    if (!line) {
        return;
    }
    {
        // QLineEdit stays silent for an unchanged text and would announce
        // every other one itself; the operation announces exactly one change.
        const QSignalBlocker quiet(line);
        line->setText(fromGbk(text));
    }
    lastSet_[indexOf(box)] = {text, line->text(), true};
    // May run the box's handler, which may set this box again, nested.
    window_->raiseEvent(WindowEvent::textChanged, box);
}

Text QtWindowOperations::getText(Control box) const {
    const QLineEdit* line = edit(box);
    if (!line) {
        return {};
    }
    const SetText& last = lastSet_[indexOf(box)];
    const QString current = line->text();
    if (last.valid && current == last.shown) {
        return last.gbk;
    }
    return toGbk(current);
}

void QtWindowOperations::setCaption(Control button, const Text& caption) {
    QtMainWindow* window = usable();
    if (!window) {
        return;
    }
    if (auto* widget = window->controlAs<QAbstractButton>(button)) {
        widget->setText(fromGbk(caption));
    }
}

void QtWindowOperations::setEnabled(Control control, bool enabled) {
    QtMainWindow* window = usable();
    if (!window) {
        return;
    }
    if (QWidget* widget = window->control(control)) {
        if (!enabled) {
            window->focus().release(widget);
        }
        widget->setEnabled(enabled);
    }
}

void QtWindowOperations::selectItem(Control box, std::int32_t index) {
    QComboBox* list = combo(box);
    if (!list) {
        return;
    }
    const int count = list->count();
    if (count == 0 || index < 0) {
        list->setCurrentIndex(-1);
    } else {
        list->setCurrentIndex(index >= count ? count - 1 : index);
    }
}

std::int32_t QtWindowOperations::selectedIndex(Control box) const {
    const QComboBox* list = combo(box);
    return list ? list->currentIndex() : -1;
}

Text QtWindowOperations::itemText(Control box, std::int32_t index) const {
    const QComboBox* list = combo(box);
    if (!list || index < 0 || index >= list->count()) {
        return {};
    }
    return list->itemData(index, itemGbkTextRole).toByteArray().toStdString();
}

std::int32_t QtWindowOperations::itemValue(Control box, std::int32_t index) const {
    const QComboBox* list = combo(box);
    if (!list || index < 0 || index >= list->count()) {
        return -1;
    }
    return list->itemData(index, itemValueRole).toInt();
}

void QtWindowOperations::clearItems(Control box) {
    if (QComboBox* list = combo(box)) {
        list->clear();
    }
}

std::int32_t QtWindowOperations::addItem(Control box, const Text& text, std::int32_t value) {
    QComboBox* list = combo(box);
    if (!list) {
        return -1;
    }
    const int selected = list->currentIndex();
    list->addItem(fromGbk(text), value);
    const int index = list->count() - 1;
    list->setItemData(index, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                      itemGbkTextRole);
    if (box == Control::串口号组合框 && portToolTip) {
        list->setItemData(index, portToolTip(value), Qt::ToolTipRole);
    }
    // QComboBox selects the first entry put into an empty list; adding an
    // entry must not change the selection.
    if (list->currentIndex() != selected) {
        list->setCurrentIndex(selected);
    }
    return index;
}

void QtWindowOperations::showMessage(const Text& text) {
    // After the window has gone a message would keep the run alive with no
    // window to come back to.
    QtMainWindow* window = usable();
    if (!window) {
        return;
    }
    QWidget* focused = window->focus().current();
    // Plain text keeps runs of spaces; the line breaks are Qt's "\n".
    QString shown = fromGbk(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Owned by no window, modal for all of them. exec() goes on handling
    // events, the received bytes among them, until the user answers.
    QMessageBox box(QMessageBox::NoIcon, fromGbk(literal::messageCaption), shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // A box owned by no window hands the activation back to none of them.
    if (QtMainWindow* stillThere = usable()) {
        stillThere->focus().activateWith(focused);
    }
}

}  // namespace dm::qt
