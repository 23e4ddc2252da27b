/*
 * Merges two sources into one map keyed by COM number, Qt's device listing first and the link
 * folder's present links second, and turns the sorted result into display names. Text stays UTF-8
 * until that last step.
 */
#include "platform/posix_port_enumerator.hpp"

#include <QSerialPortInfo>
#include <map>

#include "posix/port_numbering.hpp"
#include "support/gbk.hpp"

namespace dm {

PosixPortEnumerator::PosixPortEnumerator(posix::SharedFolder linkFolder)
    : ports_(std::move(linkFolder)) {}

std::vector<Text> PosixPortEnumerator::presentFriendlyNames() {
    std::map<std::int32_t, std::string> descriptions;  // UTF-8, by COM number
    std::map<std::string, std::string> descriptionOfDevice;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string description =
            (info.description().isEmpty() ? info.portName() : info.description()).toStdString();
        descriptionOfDevice.emplace(info.systemLocation().toStdString(), description);
        const auto number = posix::comNumberOfDevice(info.portName().toStdString());
        // A device outside every family has no number of its own: a link in
        // the folder gives it one.
        if (number && !ports_.hasLink(*number)) {
            // A number with a link is left to the loop below, so it goes unlisted if that link is
            // not among the present ones. When two devices share a number, the first stays.
            descriptions.emplace(*number, description);
        }
    }
    for (const auto& [number, device] : ports_.presentLinks()) {
        const auto known = descriptionOfDevice.find(device.string());
        // The device's entry under its family number remains, so one device can appear under two
        // numbers. A target Qt does not list is described by its path.
        descriptions[number] = known != descriptionOfDevice.end() ? known->second : device.string();
    }
    std::vector<Text> names;
    names.reserve(descriptions.size());
    for (const auto& [number, description] : descriptions) {
        names.push_back(utf8ToGbk(posix::friendlyNameOf(description, number)));
    }
    return names;
}

std::optional<std::string> PosixPortEnumerator::devicePathOf(std::int32_t comNumber) const {
    if (auto device = ports_.devicePathOf(comNumber)) {
        return device->string();
    }
    return std::nullopt;
}

}  // namespace dm
