#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "support/event_pump.hpp"
#include "support/timer_queue.hpp"

namespace dm::web {

// The engine Worker's event loop: posted calls, the core's timers and the
// page's events. Between events the Worker returns to the browser (idle()
// then says when to come back); inside pumpFor it waits on the page's ring.
class WebEventPump final : public EventPump {
public:
    WebEventPump();

    void pumpFor(std::chrono::nanoseconds duration, const std::function<bool()>& done) override;
    void post(std::function<void()> call) override;
    [[nodiscard]] std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired) override;

    // Handles what has arrived and is due; how long until the next timer
    // (none: no timer armed).
    [[nodiscard]] std::optional<std::chrono::nanoseconds> idle();

    [[nodiscard]] static std::chrono::nanoseconds now();

private:
    // Runs the posted calls and the due timers; whether anything ran.
    bool runPending();

    TimerQueue timers_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace dm::web
