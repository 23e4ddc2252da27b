#include "serial/port_discovery.hpp"

#include <string>

#include "support/literals.hpp"
#include "support/pumping_delay.hpp"
#include "support/text_routines.hpp"

namespace dm {

namespace {
// "USB-SERIAL CH340 (COM3)" names port 3. A name without "COM" and a later
// ")" gives the error marker, which reads as 0.
std::int32_t comNumberOf(TextView friendlyName) {
    return textToInteger(textBetween(friendlyName, literal::portItemPrefix, ")"));
}
}  // namespace

void listSerialPorts(PortEnumerator& ports, std::vector<SerialPortEntry>& entries) {
    entries.clear();
    for (Text& name : ports.presentFriendlyNames()) {
        const std::int32_t number = comNumberOf(name);
        entries.push_back({std::move(name), number});
    }
}

PortDiscovery::PortDiscovery(WindowOperations& window, EventPump& pump, SerialChannel& channel,
                             PortEnumerator& ports, LinkController& link)
    : window_(window), pump_(pump), channel_(channel), ports_(ports), link_(link) {}

void PortDiscovery::refreshPortList() {
    std::vector<SerialPortEntry> entries;
    listSerialPorts(ports_, entries);
    window_.selectItem(Control::串口号组合框, -1);
    window_.clearItems(Control::串口号组合框);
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
    channel_.settings.portNumber = window_.itemValue(Control::串口号组合框, index);
    if (!link_.isConnected()) {
        return;
    }
    // No new handshake: the link counts as established on the new port.
    channel_.close();
    delayPumping(pump_, LinkController::reopenPauseMilliseconds);
    if (!window_.windowExists()) {
        return;  // the port went with the window
    }
    if (!channel_.open()) {
        window_.showMessage(Text(literal::messageReopenFailed));
        if (!window_.windowExists()) {
            return;
        }
        link_.markDisconnected();
    }
}

}  // namespace dm
