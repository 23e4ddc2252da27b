/*
 * Takes one snapshot from two sources, the kernel's status text for resident memory and threads
 * and glibc's allocator for the heap.
 */
#include "process_figures.hpp"

#include <malloc.h>

#include <fstream>
#include <string>

namespace dm::soak {
namespace {

// A "Name:   value ..." line of /proc/self/status.
long statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) {
            // stol skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120. A
            // missing field gives -1.
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

}  // namespace

ProcessFigures currentProcessFigures() {
    // Blocks mapped on their own (hblkhd) are in neither uordblks nor arena, so they are added to
    // both sums.
    const struct mallinfo2 heap = ::mallinfo2();
    return {statusField("VmRSS"), statusField("Threads"), heap.uordblks + heap.hblkhd,
            heap.arena + heap.hblkhd};
}

}  // namespace dm::soak
