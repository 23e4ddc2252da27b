#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// A disabled edit box draws its text in the system's grey whatever colour
// its parent gives in WM_CTLCOLORSTATIC. With this, while the box is
// disabled, it draws its text itself, in the colours and on the brush its
// parent gives, in the box's own font, formatting rectangle and alignment,
// and, as a single-line edit box shows a text, without its line ends and
// other control characters (the text itself keeps them); an enabled box
// draws as before. The box stays disabled: no typing, no
// selection, no focus. `thinBorder`: the box was made with the thin
// single-line border, which it draws inside its client area, so the
// replacement draws it too.
void installBlackDisabledText(HWND edit, bool thinBorder);

}  // namespace dm::win32
