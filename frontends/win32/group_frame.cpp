/*
 * Provides a window class that draws a black outline and relays its children's messages to the
 * root window. Controls inside a frame are thus handled as if they were the root's direct
 * children. The class must be registered before a frame is created.
 */
#include "group_frame.hpp"

namespace dm::win32 {

const wchar_t groupFrameClass[] = L"DualmasterGroupFrame";

namespace {

// A notification not listed here ends in the frame's DefWindowProcW and does not reach the root
// window.
bool isChildNotification(UINT message) {
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX:
            return true;
        default:
            return false;
    }
}

void paintOutline(HWND frame) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(frame, &paint);
    RECT outline;
    GetClientRect(frame, &outline);
    FrameRect(context, &outline, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(frame, &paint);
}

LRESULT CALLBACK groupFrameProcedure(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    if (isChildNotification(message)) {
        // Sent, not posted: the colour messages need the root's brush as their return value.
        return SendMessageW(GetAncestor(frame, GA_ROOT), message, wParam, lParam);
    }
    if (message == WM_PAINT) {
        paintOutline(frame);
        return 0;
    }
    return DefWindowProcW(frame, message, wParam, lParam);
}

}  // namespace

void registerGroupFrameClass(HINSTANCE instance) {
    WNDCLASSEXW frameClass{};
    frameClass.cbSize = sizeof frameClass;
    // A resize repaints the whole frame; otherwise the old edge lines would remain inside it.
    frameClass.style = CS_HREDRAW | CS_VREDRAW;
    frameClass.lpfnWndProc = groupFrameProcedure;
    frameClass.hInstance = instance;
    frameClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // no fill of its own
    frameClass.lpszClassName = groupFrameClass;
    RegisterClassExW(&frameClass);  // fails harmlessly when already registered
}

}  // namespace dm::win32
