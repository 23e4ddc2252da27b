/*
 * Declares the high-resolution clock behind the PerformanceCounter interface; it holds no state of
 * its own.
 */
#pragma once

#include "support/performance_counter.hpp"

namespace dm::win32 {

// QueryPerformanceFrequency / QueryPerformanceCounter.
class Win32PerformanceCounter final : public PerformanceCounter {
public:
    std::int64_t frequency() const override;
    std::int64_t now() const override;
};

}  // namespace dm::win32
