#include "web_event_pump.hpp"

#include <algorithm>

#include "page_link.hpp"

namespace dm::web {

using std::chrono::nanoseconds;

WebEventPump::WebEventPump() : timers_([] { return now(); }) {}

nanoseconds WebEventPump::now() {
    return std::chrono::duration_cast<nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void WebEventPump::post(std::function<void()> call) { posted_.push_back(std::move(call)); }

std::unique_ptr<PumpTimer> WebEventPump::makeTimer(std::function<void()> fired) {
    return timers_.makeTimer(std::move(fired));
}

bool WebEventPump::runPending() {
    bool ran = false;
    // Calls posted by these calls wait for the next round, as on every pump.
    for (auto count = posted_.size(); count > 0 && !posted_.empty(); --count) {
        auto call = std::move(posted_.front());
        posted_.pop_front();
        call();
        ran = true;
    }
    return timers_.runDue(now()) || ran;
}

void WebEventPump::pumpFor(nanoseconds duration, const std::function<bool()>& done) {
    const auto finished = [&] { return done && done(); };
    if (finished() || duration <= nanoseconds::zero()) {
        return;
    }
    const auto deadline = now() + duration;
    while (!finished()) {
        const bool ran = waitForPage(0) || runPending();
        if (ran) {
            continue;
        }
        auto until = deadline;
        if (const auto due = timers_.nextDue()) {
            until = std::min(until, *due);
        }
        const auto left = until - now();
        if (now() >= deadline) {
            return;
        }
        waitForPage(std::max(0.0, std::chrono::duration<double, std::milli>(left).count()));
    }
}

std::optional<nanoseconds> WebEventPump::idle() {
    while (waitForPage(0) || runPending()) {
    }
    if (!posted_.empty()) {
        return nanoseconds::zero();
    }
    if (const auto due = timers_.nextDue()) {
        return std::max(nanoseconds::zero(), *due - now());
    }
    return std::nullopt;
}

}  // namespace dm::web
