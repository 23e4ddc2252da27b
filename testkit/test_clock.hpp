#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "support/performance_counter.hpp"

namespace dm::testkit {

// The one clock of a test's pump and counter. Virtual: it stands still while
// code runs and moves only when an idle pump jumps to its next due event, so
// that a suite's waits cost no time at all and its timings are exact. Real:
// the steady clock, for tests whose events come from other threads.
class TestClock {
public:
    enum class Kind { virtualTime, realTime };
    using Time = std::chrono::nanoseconds;

    explicit TestClock(Kind kind = Kind::virtualTime) : kind_(kind) {}

    [[nodiscard]] bool isVirtual() const { return kind_ == Kind::virtualTime; }

    [[nodiscard]] Time now() const {
        if (isVirtual()) {
            return Time(virtualNow_.load());
        }
        return std::chrono::duration_cast<Time>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    // Virtual only; never backwards.
    void advanceTo(Time time) {
        std::int64_t seen = virtualNow_.load();
        while (seen < time.count() && !virtualNow_.compare_exchange_weak(seen, time.count())) {
        }
    }

private:
    Kind kind_;
    std::atomic<std::int64_t> virtualNow_{0};
};

// A performance counter reading a test clock, in nanoseconds.
class TestCounter final : public PerformanceCounter {
public:
    explicit TestCounter(const TestClock& clock) : clock_(clock) {}
    std::int64_t frequency() const override { return std::nano::den; }
    std::int64_t now() const override { return clock_.now().count(); }

private:
    const TestClock& clock_;
};

}  // namespace dm::testkit
