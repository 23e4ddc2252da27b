#pragma once

#include <cstddef>

#include "cli_platform.hpp"
#include "posix/descriptor_limit.hpp"

namespace dm::cli {

// What one station port holds open at most on Linux: its thread's GLib
// wake-up (an eventfd, two pipe ends where there is none), the serial line,
// the port's claim, and the lock file Qt writes while it opens the line.
inline constexpr std::size_t descriptorsPerPort = 5;
// What the process needs beside its ports: standard streams, the main
// thread's event loop, the port watch, the folders, the report, and what Qt
// and the C library open on their own (locale, plugins).
inline constexpr std::size_t descriptorsBesidePorts = 24;

// How many station ports fit in `room`.
[[nodiscard]] inline CliPlatform::PortRoom portRoomOf(const posix::DescriptorRoom& room) {
    const std::size_t taken = room.open + descriptorsBesidePorts;
    const std::size_t free = room.limit > taken ? room.limit - taken : 0;
    return {free / descriptorsPerPort, room.limit};
}

}  // namespace dm::cli
