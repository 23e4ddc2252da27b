#pragma once

#include <string>
#include <utility>

namespace dm {

// Which device a port name led to when it was opened, as the platform tells
// it apart from every other (a device number and node, an adapter's serial
// number, a device instance). Only compared: two opens reached the same
// device exactly when their identities are equal. The text is for a person
// and for records, never taken apart.
class DeviceIdentity {
public:
    explicit DeviceIdentity(std::string text) : text_(std::move(text)) {}

    [[nodiscard]] const std::string& text() const { return text_; }

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;

private:
    std::string text_;
};

}  // namespace dm
