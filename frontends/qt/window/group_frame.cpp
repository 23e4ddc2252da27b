#include "group_frame.hpp"

#include <QPainter>

#include "edit_border.hpp"

namespace dm::qt {

GroupFrame::GroupFrame(QWidget* parent) : QWidget(parent) {
    // No fill: the window's face colour shows through.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawOutline(painter, rect(), Qt::black);
}

}  // namespace dm::qt
