#pragma once

#include <cstdint>
#include <vector>

#include "link/link_controller.hpp"
#include "serial/port_enumerator.hpp"
#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "support/text.hpp"
#include "window/window_operations.hpp"

namespace dm {

// One of the PC's serial ports as discovered.
struct SerialPortEntry {
    Text friendlyName;
    // Taken from the friendly name's "COM...)"; 0 when it names no port.
    std::int32_t comNumber = 0;
};

// Replaces `entries` with one entry per present port, in enumeration order.
void listSerialPorts(PortEnumerator& ports, std::vector<SerialPortEntry>& entries);

// The port list 串口号组合框: refilled before every drop-down, and the chosen
// port applied to the channel (reopened at once while the link is up).
class PortDiscovery {
public:
    PortDiscovery(WindowOperations& window, EventPump& pump, SerialChannel& channel,
                  PortEnumerator& ports, LinkController& link);

    // The list is about to drop down (and once at the window's creation).
    // Leaves the channel's portNumber alone.
    void refreshPortList();
    // The user has chosen an item.
    void onPortChosen();

private:
    WindowOperations& window_;
    EventPump& pump_;
    SerialChannel& channel_;
    PortEnumerator& ports_;
    LinkController& link_;
};

}  // namespace dm
