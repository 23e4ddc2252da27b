#pragma once

#include <filesystem>
#include <optional>

#include "serial/device_identity.hpp"

namespace dm::posix {

// The device an open descriptor reached, from the descriptor itself (the
// name it was opened by may lead elsewhere by now): the device number and
// the node's inode, and, where the kernel shows the device in `sysfs`, the
// device it belongs to (its sysfs path, and a USB adapter's vendor, product
// and serial number). A node made again for a device plugged in again has
// another inode, so even the same adapter plugged back in is another
// device: its instrument powered up anew. None when fstat fails.
[[nodiscard]] std::optional<DeviceIdentity> deviceIdentityOf(
    int descriptor, const std::filesystem::path& sysfs = "/sys");

}  // namespace dm::posix
