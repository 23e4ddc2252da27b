#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// Subclasses an edit box so that, of the printable characters typed, only the
// digits and '-' reach it; control characters (Backspace, Ctrl+V and the
// like) pass, and pasted text is not filtered.
void installDigitFilter(HWND edit);

// The filter's rule, for one typed character.
bool digitFilterAccepts(wchar_t typed);

}  // namespace dm::win32
