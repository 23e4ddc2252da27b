#pragma once

#include <QPalette>
#include <QRect>

#include "window/layout_table.hpp"

class QPainter;

namespace dm::qt {

// The two edit borders of the layout, drawn as the classic Windows controls
// draw them: the sunken 3-D edge (two lines, shadow above and left, light
// below and right) and the thin single-line border (one black line).

// Pixels the border takes on each side.
int borderWidth(EditBorder border);

// Draws the border along the inside of `rect`, in the palette's 3-D colours.
void drawBorder(QPainter& painter, const QRect& rect, EditBorder border, const QPalette& colours);

// A 1-pixel line along the inside of `rect`. Filled rather than stroked, so
// that under high-DPI scaling it covers exactly the scaled pixel.
void drawOutline(QPainter& painter, const QRect& rect, const QColor& colour);

}  // namespace dm::qt
