/*
 * Drives the real widgets from the thread they live in, finding each one by its control and using
 * it directly. A repeating timer runs beside the driver and answers message boxes, because a modal
 * box would otherwise hold up the click that raised it. Health is judged from the outside, by the
 * count of those boxes and the caption on the connect button.
 */
#include "widgets_soak_window.hpp"
#include "window/parameter_controls.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "qt_text.hpp"
#include "support/literals.hpp"

namespace dm::soak {

WidgetsSoakWindow::WidgetsSoakWindow(qt::QtMainWindow& window) : window_(window) {
    // A modal box runs its own event loop, which still delivers this timer, so the box is answered
    // while the click that opened it has not yet returned.
    QObject::connect(&messageWatch_, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++messages_;
            box->buttons().first()->click();
        }
    });
    messageWatch_.start(50);
}

bool WidgetsSoakWindow::connect(std::int32_t comNumber) {
    auto* ports = window_.controlAs<QComboBox>(Control::串口号组合框);
    // findText() wants the whole item text, such as "COM7" for 7, and gives -1 when there is none,
    // which clears the selection.
    choose(Control::串口号组合框, ports->findText("COM" + QString::number(comNumber)));
    click(Control::连接按钮);
    return healthy();
}

void WidgetsSoakWindow::choose(Control box, int index) {
    auto* combo = window_.controlAs<QComboBox>(box);
    combo->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so it is emitted by
    // hand, even when the index stays the same.
    emit combo->activated(index);
}

void WidgetsSoakWindow::show(const Values& values) {
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        choose(parameterControls[box], values.selections[box]);
    }
    window_.controlAs<QLineEdit>(Control::超时时间编辑框)
        ->setText(QString::fromStdString(values.timeout));
    window_.controlAs<QLineEdit>(Control::轮询间隔编辑框)
        ->setText(QString::fromStdString(values.pollInterval));
}

Values WidgetsSoakWindow::shown() const {
    Values values;
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        values.selections[box] =
            window_.controlAs<QComboBox>(parameterControls[box])->currentIndex();
    }
    values.timeout = window_.controlAs<QLineEdit>(Control::超时时间编辑框)->text().toStdString();
    values.pollInterval =
        window_.controlAs<QLineEdit>(Control::轮询间隔编辑框)->text().toStdString();
    return values;
}

void WidgetsSoakWindow::click(Control button) { window_.controlAs<QPushButton>(button)->click(); }

bool WidgetsSoakWindow::healthy() const {
    const QString connected = qt::fromGbk(literal::captionDisconnect);
    // The count is never reset, so one message makes this false for the rest of the run.
    return messages_ == 0 && window_.controlAs<QPushButton>(Control::连接按钮)->text() == connected;
}

}  // namespace dm::soak
