#pragma once

#include <cstdint>
#include <optional>

#include "serial/device_identity.hpp"

namespace dm::win32 {

// The device that is COM`comNumber` now, asked right after the port was
// opened: the device instance ID of the present device whose PortName is
// COMn (a USB adapter's carries its serial number, or where it is plugged
// in), else the NT device that the name COMn leads to. None when Windows
// knows neither.
[[nodiscard]] std::optional<DeviceIdentity> deviceIdentityOfComPort(std::int32_t comNumber);

}  // namespace dm::win32
