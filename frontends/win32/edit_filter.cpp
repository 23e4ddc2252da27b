#include "edit_filter.hpp"

namespace dm::win32 {
namespace {

// The edit box's own procedure, kept in the box's user data.
WNDPROC originalProcedure(HWND edit) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA));
}

LRESULT CALLBACK digitFilterProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && !digitFilterAccepts(static_cast<wchar_t>(wParam))) {
        return 0;  // dropped without a sound
    }
    return CallWindowProcW(originalProcedure(edit), edit, message, wParam, lParam);
}

}  // namespace

bool digitFilterAccepts(wchar_t typed) {
    const bool control = typed < L' ' || typed == 0x7F;
    return control || (typed >= L'0' && typed <= L'9') || typed == L'-';
}

void installDigitFilter(HWND edit) {
    const LONG_PTR original = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    SetWindowLongPtrW(edit, GWLP_USERDATA, original);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&digitFilterProcedure));
}

}  // namespace dm::win32
