#include "edit_border.hpp"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace dm::qt {
namespace {

// Logical lengths whose device lengths are whole pixels. Under a scale of
// 150 % a 1-pixel line is 1.5 device pixels; filled as it stands, it covers
// two device pixels on one side of a rectangle and one on the other. Each
// edge of a line is put instead where the scaled layout puts it, rounded to
// the nearest device pixel and counted from the nearer side of the
// rectangle, so that a line is equally wide on all four sides.
class DeviceGrid {
public:
    explicit DeviceGrid(const QPainter& painter)
        : ratio_(painter.device() ? painter.device()->devicePixelRatio() : 1.0) {}

    // `logical` pixels, as the nearest whole number of device pixels.
    qreal snapped(int logical) const { return std::round(logical * ratio_) / ratio_; }

private:
    qreal ratio_;
};

// Line `depth` (0 the outermost) of a frame around `rect`: the top and left
// sides in `topLeft`, the bottom and right sides, corners included, in
// `bottomRight`.
void drawFrameLine(QPainter& painter, const QRect& rect, int depth, const QColor& topLeft,
                   const QColor& bottomRight) {
    const DeviceGrid grid(painter);
    const qreal outer = grid.snapped(depth);
    const qreal thickness = grid.snapped(depth + 1) - outer;
    const qreal left = grid.snapped(rect.x()) + outer;
    const qreal top = grid.snapped(rect.y()) + outer;
    // Just past the line's right and bottom sides.
    const qreal right = grid.snapped(rect.x() + rect.width()) - outer;
    const qreal bottom = grid.snapped(rect.y() + rect.height()) - outer;
    painter.fillRect(QRectF(left, top, right - thickness - left, thickness), topLeft);
    painter.fillRect(QRectF(left, top, thickness, bottom - thickness - top), topLeft);
    painter.fillRect(QRectF(left, bottom - thickness, right - left, thickness), bottomRight);
    painter.fillRect(QRectF(right - thickness, top, thickness, bottom - top), bottomRight);
}

}  // namespace

void drawOutline(QPainter& painter, const QRect& rect, const QColor& colour) {
    drawFrameLine(painter, rect, 0, colour, colour);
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
            drawFrameLine(painter, rect, 0, colours.color(QPalette::Dark),
                          colours.color(QPalette::Light));
            drawFrameLine(painter, rect, 1, colours.color(QPalette::Shadow),
                          colours.color(QPalette::Midlight));
            break;
    }
}

}  // namespace dm::qt
