#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// Keeps a drop-down list's box and dropped list within `height` pixels, the
// list showing whole entries only. With common controls version 6 the
// dropped list is as tall as its number of visible entries (30 unless set),
// not the height the combo box was made with; this sets that number to the
// entries that fit. To be called once the box has its font and entry height,
// and again when they change.
void fitDroppedList(HWND combo, int height);

}  // namespace dm::win32
