#pragma once

#include <cstddef>

namespace dm::soak {

// What the process holds at one moment, as Linux and glibc's allocator count it.
struct ProcessFigures {
    long residentKilobytes = 0;  // VmRSS
    long threads = 0;
    std::size_t heapInUseBytes = 0;  // allocated and not yet freed, every arena
    std::size_t heapHeldBytes = 0;   // taken from the system by the allocator
};

ProcessFigures currentProcessFigures();

}  // namespace dm::soak
