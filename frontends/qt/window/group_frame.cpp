#include "group_frame.hpp"

#include <QPainter>

namespace dm::qt {

GroupFrame::GroupFrame(QWidget* parent) : QWidget(parent) {
    // No fill: the window's face colour shows through.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace dm::qt
