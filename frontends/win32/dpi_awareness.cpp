/*
 * Finds the newer DPI functions by name and steps down to older ones where they are absent or
 * fail. declareDpiAwareness tries the finest awareness first and must run before the process
 * creates windows or asks for DPI-dependent sizes. dpiOfWindow and frameForDpi keep their
 * looked-up functions in statics and otherwise answer for the system DPI.
 */
#include "dpi_awareness.hpp"

namespace dm::win32 {
namespace {

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE.
const HANDLE perMonitorAwareV2 = reinterpret_cast<HANDLE>(-4);
const HANDLE perMonitorAware = reinterpret_cast<HANDLE>(-3);
constexpr int processPerMonitorDpiAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int defaultScreenDpi = 96;

// Gives null when the module or the function is missing. A module loaded here is not freed, so the
// pointers kept in statics stay valid.
template <typename Function>
Function lookUp(const wchar_t* module, const char* name) {
    HMODULE loaded = GetModuleHandleW(module);
    if (loaded == nullptr) {
        loaded = LoadLibraryW(module);
    }
    if (loaded == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

}  // namespace

void declareDpiAwareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetProcessAwareness = HRESULT(WINAPI*)(int);
    using SetAware = BOOL(WINAPI*)();
    if (auto setContext = lookUp<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (setContext(perMonitorAwareV2) || setContext(perMonitorAware)) {
            return;
        }
        if (GetLastError() == ERROR_ACCESS_DENIED) {
            return;  // declared already, by the manifest or an earlier call
        }
    }
    if (auto setAwareness = lookUp<SetProcessAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(setAwareness(processPerMonitorDpiAware))) {
            return;
        }
    }
    if (auto setAware = lookUp<SetAware>(L"user32.dll", "SetProcessDPIAware")) {
        setAware();
    }
}

int dpiOfWindow(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = lookUp<GetDpi>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        // GetDpiForWindow gives 0 for an invalid window; the screen's DPI is used then.
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : defaultScreenDpi;
}

// The result is relative to an empty client area, so left and top come out negative or zero: -8
// and 8 across mean 16 pixels of frame width.
RECT frameForDpi(DWORD style, DWORD extendedStyle, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        lookUp<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame{0, 0, 0, 0};
    if (adjustForDpi == nullptr ||
        !adjustForDpi(&frame, style, FALSE, extendedStyle, static_cast<UINT>(dpi))) {
        // Emptied again so that the fallback does not add its frame to anything the failed call
        // left.
        frame = RECT{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    }
    return frame;
}

}  // namespace dm::win32
