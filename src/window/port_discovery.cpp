#include "window/port_discovery.hpp"

#include <string>

#include "support/literals.hpp"

namespace dm {

PortDiscovery::PortDiscovery(WindowOperations& window, PortEnumerator& ports, InstrumentLink& link,
                             LinkController& controller)
    : window_(window), ports_(ports), link_(link), controller_(controller) {}

void PortDiscovery::refreshPortList() {
    std::vector<SerialPortEntry> entries;
    listSerialPorts(ports_, entries);
    window_.selectItem(Control::串口号组合框, -1);
    window_.clearItems(Control::串口号组合框);
    // With no ports found the box stays empty and nothing is selected.
    if (entries.empty()) {
        return;
    }
    for (const SerialPortEntry& entry : entries) {
        window_.addItem(Control::串口号组合框,
                        Text(literal::portItemPrefix) + std::to_string(entry.comNumber),
                        entry.comNumber);
    }
    window_.selectItem(Control::串口号组合框, 0);
}

void PortDiscovery::onPortChosen() {
    const std::int32_t index = window_.selectedIndex(Control::串口号组合框);
    link_.usePort(window_.itemValue(Control::串口号组合框, index));
    if (!controller_.isConnected()) {
        return;
    }
    // No new handshake: the link counts as established on the new port.
    const ReopenResult reopened = link_.reopen();
    if (reopened.stopped || !window_.windowExists()) {
        return;  // the port went with the window
    }
    if (!reopened.opened()) {
        window_.showMessage(Text(literal::messageReopenFailed));
        if (!window_.windowExists()) {
            return;
        }
        controller_.markDisconnected();
    }
}

}  // namespace dm
