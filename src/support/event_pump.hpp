#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace dm {

// A restartable one-shot timer on its pump's thread, in the spirit of libuv's
// uv_timer: its callback runs from the pump's event processing (also inside
// pumpFor), never from another thread.
class PumpTimer {
public:
    virtual ~PumpTimer() = default;
    // Arms the timer to fire once, `after` from now; an armed timer is re-armed
    // and its earlier due time forgotten. Zero or negative: due at once (fires
    // from the next event processing, never inside start itself).
    virtual void start(std::chrono::nanoseconds after) = 0;
    // Disarms it; harmless when not armed. Once stopped (or destroyed) its
    // callback does not run until it is started again.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool armed() const = 0;
};

// The event loop of a thread (the window's, or one of the CLI's port threads)
// as the core sees it.
class EventPump {
public:
    virtual ~EventPump() = default;

    // Waits on the pump's thread for `duration`, dispatching every event that
    // arrives meanwhile (received bytes, timers, clicks, the port list, posted
    // calls). Ends early once `done` holds: asked before the wait and after each
    // dispatch. Zero or negative returns at once (after asking `done` nothing
    // is dispatched). A quit request is left for the main loop. Returns even
    // when the platform's wait fails.
    virtual void pumpFor(std::chrono::nanoseconds duration,
                         const std::function<bool()>& done = {}) = 0;

    // From any thread: run `call` on the pump's thread soon, from its event
    // processing (also inside pumpFor and modal loops).
    virtual void post(std::function<void()> call) = 0;

    // A timer of this pump; `fired` runs on the pump's thread. Pump's thread only.
    [[nodiscard]] virtual std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired) = 0;
};

}  // namespace dm
