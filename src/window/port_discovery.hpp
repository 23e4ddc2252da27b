#pragma once

#include "link/instrument_link.hpp"
#include "serial/port_enumerator.hpp"
#include "serial/port_listing.hpp"
#include "window/link_controller.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The port list 串口号组合框: refilled before every drop-down, and the chosen
// port named to the link (reopened at once while the link is up).
class PortDiscovery {
public:
    PortDiscovery(WindowOperations& window, PortEnumerator& ports, InstrumentLink& link,
                  LinkController& controller);

    // The list is about to drop down (and once at the window's creation).
    // Leaves the link's port alone.
    void refreshPortList();
    // The user has chosen an item.
    void onPortChosen();

private:
    WindowOperations& window_;
    PortEnumerator& ports_;
    InstrumentLink& link_;
    LinkController& controller_;
};

}  // namespace dm
