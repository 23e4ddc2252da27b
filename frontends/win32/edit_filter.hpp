#pragma once

#include <string>
#include <string_view>

#include "win32_api.hpp"

namespace dm::win32 {

// Subclasses an edit box so that, of the printable characters typed, only the
// digits and '-' reach it; control characters (Backspace, Ctrl+V and the
// like) pass, and pasted text is not filtered. Characters composed with an
// input method count as typed: WM_IME_CHAR and a composition's result string
// go through the same rule.
void installDigitFilter(HWND edit);

// The filter's rule, for one typed character.
bool digitFilterAccepts(wchar_t typed);

// Inserts, at the caret, the characters of a composed result string that the
// filter accepts, as the user's own input (undoable, text-changed notified);
// inserts nothing when it accepts none.
void insertComposedText(HWND edit, std::wstring_view composed);

}  // namespace dm::win32
