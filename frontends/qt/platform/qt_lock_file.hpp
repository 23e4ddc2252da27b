#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace dm {

// The lock file that QSerialPort takes for a device before it opens it, by
// which programs on Qt exclude each other: "LCK.." and the device's path
// below /dev with '/' as '_' ("LCK..ttyUSB0", "LCK..pts_4"), in the first of
// Qt's lock folders that it can use, /var/lock first. The rule is Qt's own
// (Qt 6); the file holds its holder's process id as text.
struct QtLockFile {
    std::filesystem::path path;
    bool present = false;
    std::optional<std::int64_t> holder;  // when present and its holder still runs
};

// None when Qt has no lock folder for the device at all.
std::optional<QtLockFile> qtLockFileOf(const std::filesystem::path& device);

}  // namespace dm
