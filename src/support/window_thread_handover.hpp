#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "support/event_pump.hpp"

namespace dm {

// Runs a call from a worker thread on the window thread and lets the worker
// wait until it has run: a synchronous hand-over. At most one call is pending
// at a time. The front ends only wake the window thread (EventPump::post);
// the hand-over itself lives here, so that the window thread can also serve a
// pending call while it waits for the worker (serveUntil), and the two
// threads never wait for each other.
class WindowThreadHandover {
public:
    explicit WindowThreadHandover(EventPump& pump);
    ~WindowThreadHandover();
    WindowThreadHandover(const WindowThreadHandover&) = delete;
    WindowThreadHandover& operator=(const WindowThreadHandover&) = delete;

    // Worker thread: runs `call` on the window thread and returns once it has
    // run (true) or was cancelled (false). Never call it from the window
    // thread, which would wait for itself.
    bool runOnWindowThread(std::function<void()> call);

    // Window thread: runs the pending call, if there is one.
    void serve();

    // Window thread: serves pending calls until `finished` holds. `finished`
    // is tested under the hand-over's lock; whoever makes it true calls
    // wake() afterwards.
    void serveUntil(const std::function<bool()>& finished);

    // Any thread: makes serveUntil test its condition again.
    void wake();

    // Any thread: the pending call and every later one return false without
    // running. For a window thread that will serve no more.
    void close();

private:
    // Shared with the wake-up calls posted to the window thread, which may
    // run after the hand-over is gone: they then find nothing to serve.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::function<void()> pending;  // handed over, not yet taken
        bool occupied = false;          // a worker is inside runOnWindowThread
        bool finished = false;          // the handed call has run or was cancelled
        bool ran = false;
        bool closed = false;
    };

    static void serveShared(Shared& shared);
    // Runs the pending call with `held` released; the lock is held again on return.
    static void runPending(Shared& shared, std::unique_lock<std::mutex>& held);

    EventPump& pump_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace dm
