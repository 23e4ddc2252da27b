/*
 * Passes one call at a time from a worker to the window thread through a slot guarded by a mutex,
 * whose condition variable wakes both sides. The worker fills the slot, posts a wake-up and sleeps
 * until the call is marked finished; the window thread empties it from the posted wake-up, serve
 * or serveUntil, whichever comes first. Closing cancels a call still in the slot, but not one
 * already taken.
 */
#include "support/window_thread_handover.hpp"

#include <chrono>
#include <utility>

namespace dm {

namespace {
// serveUntil is woken by every hand-over and by wake(); the time-out only
// bounds a wake-up that some caller forgot.
constexpr std::chrono::milliseconds serveRetest{10};
}  // namespace

WindowThreadHandover::WindowThreadHandover(EventPump& pump)
    : pump_(pump), shared_(std::make_shared<Shared>()) {}

WindowThreadHandover::~WindowThreadHandover() { close(); }

bool WindowThreadHandover::runOnWindowThread(std::function<void()> call) {
    const std::shared_ptr<Shared> shared = shared_;
    {
        std::unique_lock<std::mutex> held(shared->lock);
        // Further workers queue here until the slot is free; closing wakes them too, and they
        // leave with false.
        shared->changed.wait(held, [&] { return !shared->occupied || shared->closed; });
        if (shared->closed) {
            return false;
        }
        shared->occupied = true;
        shared->finished = false;
        shared->ran = false;
        shared->pending = std::move(call);
    }
    shared->changed.notify_all();  // a serveUntil in progress takes it at once
    // The lambda holds its own share of the state, so it may run late; if serveUntil has already
    // taken the call, there may be nothing left to do.
    pump_.post([shared] { serveShared(*shared); });

    std::unique_lock<std::mutex> held(shared->lock);
    shared->changed.wait(held, [&] { return shared->finished; });
    const bool ran = shared->ran;
    // Freed only after `ran` is read, since the next worker resets it.
    shared->occupied = false;
    held.unlock();
    shared->changed.notify_all();
    return ran;
}

void WindowThreadHandover::serve() { serveShared(*shared_); }

void WindowThreadHandover::serveShared(Shared& shared) {
    std::unique_lock<std::mutex> held(shared.lock);
    if (shared.pending) {
        runPending(shared, held);
    }
}

void WindowThreadHandover::runPending(Shared& shared, std::unique_lock<std::mutex>& held) {
    std::function<void()> call = std::move(shared.pending);
    shared.pending = nullptr;
    held.unlock();
    call();  // never under the lock: the call may dispatch events itself
    held.lock();
    shared.ran = true;
    shared.finished = true;
    shared.changed.notify_all();
}

void WindowThreadHandover::serveUntil(const std::function<bool()>& finished) {
    Shared& shared = *shared_;
    std::unique_lock<std::mutex> held(shared.lock);
    while (true) {
        // Pending calls go before the test, so a worker already waiting is served even when
        // finished() holds.
        if (shared.pending) {
            runPending(shared, held);
            continue;
        }
        if (finished()) {
            return;
        }
        shared.changed.wait_for(held, serveRetest);
    }
}

void WindowThreadHandover::wake() {
    {
        // Taking the lock orders the caller's state change before the retest.
        const std::lock_guard<std::mutex> held(shared_->lock);
    }
    shared_->changed.notify_all();
}

void WindowThreadHandover::close() {
    {
        const std::lock_guard<std::mutex> held(shared_->lock);
        shared_->closed = true;
        if (shared_->pending) {
            shared_->pending = nullptr;
            shared_->finished = true;
        }
    }
    shared_->changed.notify_all();
}

}  // namespace dm
