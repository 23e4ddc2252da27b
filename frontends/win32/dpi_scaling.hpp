#pragma once

#include "window/layout_table.hpp"

namespace dm::win32 {

// The layout table is drawn for a screen of 96 dots per inch. On a screen of
// another DPI, every length of it is scaled by dpi / 96 on its own:
// - positions and sizes to the nearest pixel, halves away from zero (the
//   rounding of MulDiv(length, dpi, 96)). A rectangle's x, y, width and
//   height are scaled each on its own, so that controls of one size in the
//   table stay of one size on the screen;
// - font heights down to a whole pixel, so that a text never grows more than
//   the control around it: what fits at 96 DPI fits at every DPI.
inline constexpr int layoutDpi = 96;

int scaledForDpi(int length, int dpi);
Rect scaledForDpi(const Rect& area, int dpi);
int fontHeightForDpi(int characterHeight, int dpi);

}  // namespace dm::win32
