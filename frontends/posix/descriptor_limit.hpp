#pragma once

#include <cstddef>

namespace dm::posix {

// What the process may open (RLIMIT_NOFILE) and has open.
struct DescriptorRoom {
    std::size_t limit = 0;  // the soft limit now in force
    std::size_t open = 0;   // descriptors open now
};

// Raises the soft limit on open files to the hard one, which any process may
// do: a station of many ports needs several descriptors each, and Qt and
// GLib abort where a thread cannot have the pipe it wakes up by.
DescriptorRoom raiseDescriptorLimit();

}  // namespace dm::posix
