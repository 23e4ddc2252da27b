/*
 * Reads the system's high-resolution counter; a difference of two now() values divided by
 * frequency() is a time in seconds.
 */
#include "win32_performance_counter.hpp"

#include "win32_api.hpp"

namespace dm::win32 {

std::int64_t Win32PerformanceCounter::frequency() const {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

std::int64_t Win32PerformanceCounter::now() const {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

}  // namespace dm::win32
