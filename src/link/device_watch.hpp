#pragma once

#include <cstdint>
#include <optional>

#include "serial/channel_error.hpp"
#include "serial/device_identity.hpp"

namespace dm {

// The device a session talks to. A session begins with the setting command,
// so that each instrument is served from its own handshake; its first open
// learns the device, and every open after it must reach the same one. Once
// the device has changed (or, where `vanishingEnds`, gone), the session is
// over: nothing more of it may reach whatever is behind the port now.
class DeviceWatch {
public:
    explicit DeviceWatch(bool vanishingEnds) : vanishingEnds_(vanishingEnds) {}

    // A new session: the next open's device is its device.
    void begin();
    // After a successful open that reached `device`: none when it is the
    // session's; otherwise the end of the session, as its error.
    [[nodiscard]] std::optional<ChannelError> opened(const std::optional<DeviceIdentity>& device,
                                                     std::int32_t comNumber);
    // After a failed open: the error to report. A device missing where the
    // session had one is its end, when vanishing ends a session.
    [[nodiscard]] ChannelError openFailed(ChannelError error, std::int32_t comNumber);
    // Why the session is over, when it is: every exchange is refused with it
    // until the next begin().
    [[nodiscard]] const std::optional<ChannelError>& ending() const { return ending_; }
    // The session's device, once learned (none also when the platform cannot
    // tell).
    [[nodiscard]] const std::optional<DeviceIdentity>& device() const { return device_; }

private:
    const bool vanishingEnds_;
    bool learned_ = false;
    std::optional<DeviceIdentity> device_;
    std::optional<ChannelError> ending_;
};

}  // namespace dm
