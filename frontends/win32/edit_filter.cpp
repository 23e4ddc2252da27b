#include "edit_filter.hpp"

#include <algorithm>
#include <iterator>

namespace dm::win32 {
namespace {

bool isControlCharacter(wchar_t c) { return c < L' ' || c == 0x7F; }

// The edit box's own procedure, kept in the box's user data.
WNDPROC originalProcedure(HWND edit) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA));
}

std::wstring compositionResultOf(HWND edit) {
    std::wstring result;
    if (HIMC context = ImmGetContext(edit)) {
        const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        if (bytes > 0) {
            result.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
            ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(),
                                     static_cast<DWORD>(bytes));
        }
        ImmReleaseContext(edit, context);
    }
    return result;
}

LRESULT CALLBACK digitFilterProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CHAR:
        case WM_IME_CHAR:  // the edit box inserts it itself, without a WM_CHAR
            if (!digitFilterAccepts(static_cast<wchar_t>(wParam))) {
                return 0;  // dropped without a sound
            }
            break;
        case WM_IME_COMPOSITION:
            // Kept from the edit box, which may insert the result string or
            // show the pending composition inside its text: the result goes
            // through the filter here, and the input method's own window
            // shows the composition meanwhile.
            if ((lParam & GCS_RESULTSTR) != 0) {
                insertComposedText(edit, compositionResultOf(edit));
                lParam &= ~static_cast<LPARAM>(GCS_RESULTSTR | GCS_RESULTREADSTR |
                                               GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE);
                if (lParam == 0) {
                    return 0;
                }
            }
            return DefWindowProcW(edit, message, wParam, lParam);
        default:
            break;
    }
    return CallWindowProcW(originalProcedure(edit), edit, message, wParam, lParam);
}

}  // namespace

bool digitFilterAccepts(wchar_t typed) {
    return isControlCharacter(typed) || (typed >= L'0' && typed <= L'9') || typed == L'-';
}

void insertComposedText(HWND edit, std::wstring_view composed) {
    // Control characters pass the filter as keys (Backspace deletes), but in
    // a composed string they would be inserted as characters: keep them out.
    std::wstring accepted;
    std::copy_if(composed.begin(), composed.end(), std::back_inserter(accepted),
                 [](wchar_t c) { return !isControlCharacter(c) && digitFilterAccepts(c); });
    if (!accepted.empty()) {
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(accepted.c_str()));
    }
}

void installDigitFilter(HWND edit) {
    const LONG_PTR original = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    SetWindowLongPtrW(edit, GWLP_USERDATA, original);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&digitFilterProcedure));
}

}  // namespace dm::win32
