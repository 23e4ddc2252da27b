/*
 * Lists the serial ports present right now, either with names and device paths for display or as
 * bare numbers for comparison. Both queries ask the platform afresh, so two calls may differ.
 */
#include "station/port_list.hpp"

#include "serial/port_listing.hpp"
#include "support/gbk.hpp"

namespace dm::cli {

namespace {

std::vector<SerialPortEntry> entriesOf(const CliPlatform& platform) {
    std::vector<SerialPortEntry> entries;
    listSerialPorts(platform.ports, entries);
    return entries;
}

}  // namespace

std::vector<PortInfo> presentPorts(const CliPlatform& platform) {
    std::vector<PortInfo> list;
    for (const SerialPortEntry& entry : entriesOf(platform)) {
        PortInfo port{entry.comNumber, gbkToUtf8(entry.friendlyName), std::nullopt};
        // The mapping is optional; without it device stays empty.
        if (platform.devicePathOf) {
            port.device = platform.devicePathOf(entry.comNumber);
        }
        list.push_back(std::move(port));
    }
    return list;
}

std::set<std::int32_t> presentPortNumbers(const CliPlatform& platform) {
    std::set<std::int32_t> numbers;
    for (const SerialPortEntry& entry : entriesOf(platform)) {
        // Entries without a positive number are left out here, though presentPorts still lists
        // them.
        if (entry.comNumber > 0) {
            numbers.insert(entry.comNumber);
        }
    }
    return numbers;
}

}  // namespace dm::cli
