#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "serial/channel_error.hpp"

namespace dm::posix {

// A ChannelError from an errno: the kind, the code, strerror's text and the
// device.
[[nodiscard]] ChannelError systemError(ChannelError::Kind kind, int code,
                                       const std::filesystem::path& device);

// The kind of error that an errno of opening a serial device stands for:
// the device missing (ENOENT, ENODEV, ENXIO, ENOTDIR), the user not allowed
// (EACCES, EPERM), the port in use (EBUSY); anything else is other.
[[nodiscard]] ChannelError::Kind kindOfOpenError(int code);

// Why `device` cannot be opened for reading and writing, as far as stat(2)
// and access(2) tell without opening it (opening a terminal can change its
// modem lines); none when they see nothing in the way.
[[nodiscard]] std::optional<ChannelError> accessProblemOf(const std::filesystem::path& device);

// The name of the group that owns `device` (for a serial device usually
// "dialout": a user who may not open it joins that group); none when the
// device cannot be read or its group has no name.
[[nodiscard]] std::optional<std::string> deviceGroupOf(const std::filesystem::path& device);

}  // namespace dm::posix
