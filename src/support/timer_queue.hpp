#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/event_pump.hpp"

namespace dm {

// The timers of a pump whose platform has none of its own to spare (the
// Win32 pump, the in-memory window): armed timers ordered by due time on the
// clock the pump gives. The pump waits until nextDue() at the latest and
// calls runDue with the clock's reading afterwards. One thread only, the
// pump's. A callback may start, stop or destroy any timer, its own included;
// a timer it arms runs no earlier than the next runDue, so that a callback
// re-arming its timer at zero cannot hold the pump in one call.
class TimerQueue {
public:
    // A reading of the pump's clock: time since the clock's own epoch.
    using Time = std::chrono::nanoseconds;

    explicit TimerQueue(std::function<Time()> clock);
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // May outlive the queue: a timer left over then never fires.
    [[nodiscard]] std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired);

    // The earliest due time of an armed timer, none when no timer is armed.
    [[nodiscard]] std::optional<Time> nextDue() const;

    // Fires, earliest first (in arming order at equal times), every timer that
    // was armed when the call began and is due at `now`. Whether any fired.
    bool runDue(Time now);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace dm
