#include "edit_border.hpp"

#include <QPainter>

namespace dm::qt {
namespace {

// One line around `rect`: the top and left sides in `topLeft`, the bottom and
// right sides, corners included, in `bottomRight`.
void drawFrameLine(QPainter& painter, const QRect& rect, const QColor& topLeft,
                   const QColor& bottomRight) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
}

}  // namespace

void drawOutline(QPainter& painter, const QRect& rect, const QColor& colour) {
    drawFrameLine(painter, rect, colour, colour);
}

int borderWidth(EditBorder border) {
    switch (border) {
        case EditBorder::none:
            return 0;
        case EditBorder::thin:
            return 1;
        case EditBorder::sunken3d:
            return 2;
    }
    return 0;
}

void drawBorder(QPainter& painter, const QRect& rect, EditBorder border, const QPalette& colours) {
    switch (border) {
        case EditBorder::none:
            break;
        case EditBorder::thin:
            drawOutline(painter, rect, Qt::black);
            break;
        case EditBorder::sunken3d:
            drawFrameLine(painter, rect, colours.color(QPalette::Dark),
                          colours.color(QPalette::Light));
            drawFrameLine(painter, rect.adjusted(1, 1, -1, -1), colours.color(QPalette::Shadow),
                          colours.color(QPalette::Midlight));
            break;
    }
}

}  // namespace dm::qt
