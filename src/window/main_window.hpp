#pragma once

#include <memory>
#include <optional>

#include "link/instrument_link.hpp"
#include "serial/port_enumerator.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// What a front end provides: the platform behind the core's interfaces, the
// link's pieces among them, each built by name:
//   Platform{.window = w, .ports = p, .link = {.channel = c, .pump = e, ...}}
struct Platform {
    WindowOperations& window;
    PortEnumerator& ports;
    InstrumentLink::Platform link;
};

// The whole logic of the main window: the instrument link (with its reply
// assembler), the link controller that presents it, the port list and the
// window's lifecycle handlers, wired to the window's events. A front end
// creates one, binds nothing itself (the channel's bytesReceived is bound
// by the link) and forwards every event of the window to handle().
class MainWindowLogic {
public:
    explicit MainWindowLogic(const Platform& platform);
    ~MainWindowLogic();
    MainWindowLogic(const MainWindowLogic&) = delete;
    MainWindowLogic& operator=(const MainWindowLogic&) = delete;

    // `control` is empty for the window's own events (created,
    // aboutToBeDestroyed). Events without a handler are ignored.
    void handle(WindowEvent event, std::optional<Control> control);

    // Whether the link counts as up (the connect button then reads "断开").
    bool isConnected() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace dm
