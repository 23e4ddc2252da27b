#pragma once

#include "link/instrument_link.hpp"
#include "window/controls.hpp"
#include "window/link_controller.hpp"
#include "window/port_discovery.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The main window's own handlers: its creation (the port list and the port
// named to the link), the range guard of the two numeric boxes, and its
// destruction.
class WindowLifecycle {
public:
    WindowLifecycle(WindowOperations& window, InstrumentLink& instrument, LinkController& link,
                    PortDiscovery& portList);

    void onWindowCreated();
    // Text-changed handler of every box: keeps the number of a number
    // parameter's box (超时时间编辑框 and 轮询间隔编辑框) within its parameter's
    // limits (0..10000) and leaves any other box alone. Its own setText runs
    // it once more, nested.
    void clampField(Control box);
    void onWindowDestroy();

private:
    WindowOperations& window_;
    InstrumentLink& instrument_;
    LinkController& link_;
    PortDiscovery& portList_;
};

}  // namespace dm
