#include "plain_push_button.hpp"

#include <commctrl.h>

namespace dm::win32 {
namespace {

constexpr UINT_PTR plainButtonSubclassId = 1;

LRESULT CALLBACK plainPushButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR) {
    if (message == BM_SETSTYLE && (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        // Only the type bits change, from BS_DEFPUSHBUTTON (1) to BS_PUSHBUTTON (0); other style
        // bits pass through.
        wParam = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_PUSHBUTTON;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace

void installPlainPushButton(HWND button) {
    SetWindowSubclass(button, &plainPushButtonProcedure, plainButtonSubclassId, 0);
}

}  // namespace dm::win32
