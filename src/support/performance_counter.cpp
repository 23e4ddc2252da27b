/*
 * Reads the standard steady clock in its own ticks; a difference of two counts divided by
 * frequency() gives seconds.
 */
#include "support/performance_counter.hpp"

#include <chrono>

namespace dm {

std::int64_t SteadyPerformanceCounter::frequency() const {
    using Period = std::chrono::steady_clock::period;
    return Period::den / Period::num;
}

std::int64_t SteadyPerformanceCounter::now() const {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

}  // namespace dm
