/*
 * Holds a session to the device its first successful open reached. After begin(), opened() learns
 * that device and compares later ones with it, while openFailed() judges failed opens. Either can
 * set ending_, which both then return until begin() clears it.
 */
#include "link/device_watch.hpp"

#include <string>

namespace dm {

namespace {
std::string named(const std::optional<DeviceIdentity>& device) {
    return device ? device->text() : std::string("a device that cannot be told apart");
}

// Numbers below 1 become COM1, matching the number the link claims.
std::string portName(std::int32_t comNumber) {
    return "COM" + std::to_string(comNumber < 1 ? 1 : comNumber);
}
}  // namespace

void DeviceWatch::begin() {
    learned_ = false;
    device_.reset();
    ending_.reset();
}

std::optional<ChannelError> DeviceWatch::opened(const std::optional<DeviceIdentity>& device,
                                                std::int32_t comNumber) {
    if (ending_) {
        return ending_;
    }
    // A separate flag, since the learned device may itself be none; a later none then compares
    // equal and passes.
    if (!learned_) {
        learned_ = true;
        device_ = device;
        return std::nullopt;
    }
    if (device == device_) {
        return std::nullopt;
    }
    ChannelError changed;
    changed.kind = ChannelError::Kind::deviceChanged;
    changed.systemText = portName(comNumber) + " now leads to " + named(device) +
                         ", not to the session's " + named(device_);
    ending_ = changed;
    return ending_;
}

ChannelError DeviceWatch::openFailed(ChannelError error, std::int32_t comNumber) {
    if (ending_) {
        return *ending_;
    }
    // Before a device is learned, a missing port ends nothing.
    if (!vanishingEnds_ || !learned_ || error.kind != ChannelError::Kind::noSuchPort) {
        return error;
    }
    // The platform's own words stay: they say how the device went.
    ChannelError gone = std::move(error);
    // InstrumentLink checks for this kind after a lost line, to report portFailed instead of
    // silence.
    gone.kind = ChannelError::Kind::deviceChanged;
    const std::string how = gone.systemText.empty() ? std::string() : " (" + gone.systemText + ")";
    gone.systemText =
        "the session's device " + named(device_) + " is gone from " + portName(comNumber) + how;
    ending_ = gone;
    return gone;
}

}  // namespace dm
