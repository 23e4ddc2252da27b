#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "support/event_pump.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// The window thread's event loop: waits on a waitable timer while window
// messages go on being dispatched (on a deadline with time-outs should the
// timer fail), and runs calls posted from other threads
// through a hidden message window, so that they are served by every message
// loop of the thread (the main loop, these waits and modal message boxes).
// Created and destroyed on the window thread; the hidden window belongs to
// that thread, so a program may run several threads, each with its own pump.
class Win32EventPump final : public EventPump {
public:
    // Makes the waitable timer of one wait; nullptr when it cannot be made.
    using TimerMaker = HANDLE (*)();
    static HANDLE makeWaitableTimer();

    // `makeTimer` lets a test stand in a timer that fails.
    explicit Win32EventPump(TimerMaker makeTimer = &Win32EventPump::makeWaitableTimer);
    ~Win32EventPump() override;
    Win32EventPump(const Win32EventPump&) = delete;
    Win32EventPump& operator=(const Win32EventPump&) = delete;

    void pumpUntilDue(std::int64_t dueTime100ns) override;
    void pumpUntilDueOr(std::int64_t dueTime100ns, const std::function<bool()>& done) override;
    void post(std::function<void()> call) override;

    // Dispatches every queued message of this thread up to a WM_QUIT, which
    // stays queued for the main message loop.
    static void processPendingEvents();

private:
    static LRESULT CALLBACK messageWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
    void runPostedCalls();
    enum class TimerWait { fired, done, failed };
    // `done` none: until the due time only.
    void pump(std::int64_t dueTime100ns, const std::function<bool()>* done);
    static TimerWait waitOnTimer(HANDLE timer, std::int64_t dueTime100ns,
                                 const std::function<bool()>* done);
    static void waitUntil(std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>* done);

    TimerMaker makeTimer_;
    HWND messageWindow_ = nullptr;
    std::mutex callsLock_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace dm::win32
