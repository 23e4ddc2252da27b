#include "win32_toolkit.hpp"

#include <commctrl.h>

#include <utility>

#include "dpi_awareness.hpp"

namespace dm::win32 {

Win32Toolkit::Win32Toolkit(HINSTANCE instance) : instance_(instance) {}

void Win32Toolkit::initialise() {
    declareDpiAwareness();
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
}

Platform Win32Toolkit::platform() {
    return Platform{
        .window = window_,
        .ports = ports_,
        .link = {.channel = channel_, .pump = pump_, .counter = counter_, .claims = claims_}};
}

bool Win32Toolkit::loadWindow(WindowEventSink events) {
    auto sink = [this, events = std::move(events)](WindowEvent event,
                                                   std::optional<Control> control) {
        // The handler goes first, while the port is still as the logic left it.
        events(event, control);
        if (event == WindowEvent::aboutToBeDestroyed) {
            // The port goes with the window, sending nothing; the window
            // being the system's only one, its end ends the message loop.
            channel_.close();
            PostQuitMessage(0);
        }
    };
    if (window_.create(std::move(sink))) {
        return true;
    }
    MessageBoxW(nullptr, L"The main window could not be created.", L"dualmaster",
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return false;
}

void Win32Toolkit::runMessageLoop() {
    // The pump's own wait, so that a reply that comes unasked is framed to
    // the millisecond here too.
    MSG message;
    while (pump_.nextMessage(message)) {
        window_.dispatch(message);
    }
}

}  // namespace dm::win32
