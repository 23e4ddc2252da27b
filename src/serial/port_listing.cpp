#include "serial/port_listing.hpp"

#include "support/literals.hpp"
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

}  // namespace dm
