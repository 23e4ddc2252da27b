#pragma once

#include <QPalette>
#include <QRect>

#include "window/layout_table.hpp"

class QPainter;

namespace dm::qt {

// The two edit borders of the layout, drawn as the classic Windows controls
// draw them: the sunken 3-D edge (two lines, shadow above and left, light
// below and right) and the thin single-line border (one black line).
// Under high-DPI scaling each edge of a line lies where the scaled layout
// puts it, rounded to a whole device pixel, so that every line is equally
// wide on all four sides: at 150 % a 1-pixel outline is 2 device pixels
// wide, and the 3-D edge's two lines are 2 and 1 (its 2 pixels are 3).

// Pixels the border takes on each side.
int borderWidth(EditBorder border);

// Draws the border along the inside of `rect`, in the palette's 3-D colours.
void drawBorder(QPainter& painter, const QRect& rect, EditBorder border, const QPalette& colours);

// A 1-pixel line along the inside of `rect`. Filled rather than stroked, so
// that it covers whole device pixels at any scale.
void drawOutline(QPainter& painter, const QRect& rect, const QColor& colour);

}  // namespace dm::qt
