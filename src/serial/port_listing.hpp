#pragma once

#include <cstdint>
#include <vector>

#include "serial/port_enumerator.hpp"
#include "support/text.hpp"

namespace dm {

// One of the PC's serial ports as discovered.
struct SerialPortEntry {
    Text friendlyName;
    // Taken from the friendly name's "COM...)"; 0 when it names no port.
    std::int32_t comNumber = 0;
};

// Replaces `entries` with one entry per present port, in enumeration order.
void listSerialPorts(PortEnumerator& ports, std::vector<SerialPortEntry>& entries);

}  // namespace dm
