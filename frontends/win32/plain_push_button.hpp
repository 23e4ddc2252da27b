#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// Keeps a push button from ever becoming the default button. The dialog
// keys of the message loop (IsDialogMessage) give the button that Tab moves
// the focus to the default style, and Enter then clicks the default button;
// this button refuses that style, so it shows no default border and Enter
// does not click it. The mouse and the space bar click it as before.
void installPlainPushButton(HWND button);

}  // namespace dm::win32
