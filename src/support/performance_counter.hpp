#pragma once

#include <cstdint>

namespace dm {

// A monotonic high-resolution counter: on Windows QueryPerformanceCounter, on
// other systems std::chrono::steady_clock.
class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;
    virtual std::int64_t frequency() const = 0;  // counts per second
    virtual std::int64_t now() const = 0;
};

class SteadyPerformanceCounter final : public PerformanceCounter {
public:
    std::int64_t frequency() const override;
    std::int64_t now() const override;
};

}  // namespace dm
