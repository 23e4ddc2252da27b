#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// A disabled edit box draws its text in the system's grey whatever colour
// its parent gives in WM_CTLCOLORSTATIC. With this, while the box is
// disabled, it draws its text itself, in the colours and on the brush its
// parent gives, in the box's own font, formatting rectangle and alignment;
// an enabled box draws as before. The box stays disabled: no typing, no
// selection, no focus.
void installBlackDisabledText(HWND edit);

}  // namespace dm::win32
