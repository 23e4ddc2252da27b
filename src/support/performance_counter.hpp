#pragma once

#include <chrono>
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

// A span of `counts` (not negative) of a counter running at `frequency` counts
// per second, rounded down or up to whole nanoseconds. The whole seconds are
// scaled apart from the rest because counts * 10^9 overflows after nine
// seconds of a counter that runs at 1 GHz.
[[nodiscard]] constexpr std::chrono::nanoseconds countsToNanosecondsDown(std::int64_t counts,
                                                                         std::int64_t frequency) {
    return std::chrono::nanoseconds((counts / frequency) * std::nano::den +
                                    (counts % frequency) * std::nano::den / frequency);
}
[[nodiscard]] constexpr std::chrono::nanoseconds countsToNanosecondsUp(std::int64_t counts,
                                                                       std::int64_t frequency) {
    return std::chrono::nanoseconds((counts / frequency) * std::nano::den +
                                    ((counts % frequency) * std::nano::den + frequency - 1) /
                                        frequency);
}

}  // namespace dm
