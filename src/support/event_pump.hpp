#pragma once

#include <cstdint>
#include <functional>

namespace dm {

// The window thread's event loop as the core sees it. Each front end
// implements it over its own toolkit; the in-memory window over its own queue.
class EventPump {
public:
    virtual ~EventPump() = default;

    // Wait on the window thread until the due time has passed, dispatching
    // every window event that arrives meanwhile (received bytes, clicks, the
    // port list). `dueTime100ns` is in 100-ns units: negative is relative to
    // now, zero or positive is already past, so the call returns at once.
    // A quit request is left for the main loop. Must return even when the
    // platform's timer or wait fails.
    virtual void pumpUntilDue(std::int64_t dueTime100ns) = 0;

    // As pumpUntilDue, but the wait also ends as soon as `done` holds: it is
    // asked before the wait and after every dispatch, on the window thread, so
    // a condition that an event handler makes true ends the wait in that
    // event. A pump that cannot tell when it dispatched waits the whole time,
    // which is still right: the caller asks `done` again.
    virtual void pumpUntilDueOr(std::int64_t dueTime100ns, const std::function<bool()>& done) {
        if (!done()) {
            pumpUntilDue(dueTime100ns);
        }
    }

    // From any thread: run `call` on the window thread soon, from its event
    // processing (also inside pumpUntilDue).
    virtual void post(std::function<void()> call) = 0;
};

}  // namespace dm
