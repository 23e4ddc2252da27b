#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "support/event_pump.hpp"
#include "support/timer_queue.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// A thread's event loop on Win32. Its own waits (pumpFor, and nextMessage for
// a main loop) are one MsgWaitForMultipleObjects on the watched events, whose
// timeout is the next timer's due time or the end of the wait, dispatching the
// thread's messages as they come.
//
// Every event also reaches the thread through a hidden message window, so
// that a modal loop that the pump does not run (a message box, a window being
// moved) serves it too: calls are posted to that window, a watched event
// signalled while the thread is elsewhere is posted there by a wait of the
// system's thread pool, and the next timer is shadowed by a window timer.
// Whichever path comes first serves an event; the later one finds nothing to
// do.
//
// Created and destroyed on its thread, to which the hidden window belongs,
// so that a program may run several threads, each with its own pump.
class Win32EventPump final : public EventPump {
public:
    Win32EventPump();
    ~Win32EventPump() override;
    Win32EventPump(const Win32EventPump&) = delete;
    Win32EventPump& operator=(const Win32EventPump&) = delete;

    void pumpFor(std::chrono::nanoseconds duration,
                 const std::function<bool()>& done = {}) override;
    void post(std::function<void()> call) override;
    [[nodiscard]] std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired) override;

    // A watched event; the watch ends with this object.
    class Watch {
    public:
        virtual ~Watch() = default;
    };
    // Calls `signalled` on the pump's thread, from its event processing, each
    // time `autoResetEvent` is signalled (and now and then when it was not: a
    // caller checks what it waits for). The event must reset itself when a
    // wait takes it, or the thread pool's wait would call for ever. Nullptr,
    // with the system's error, when the system takes no further wait.
    // Pump's thread only.
    [[nodiscard]] std::unique_ptr<Watch> watch(HANDLE autoResetEvent,
                                               std::function<void()> signalled);

    // The main loop's GetMessage: serves the pump's events until a message of
    // the thread is queued, and takes it; false for WM_QUIT.
    [[nodiscard]] bool nextMessage(MSG& message);

    // Dispatches every queued message of this thread up to a WM_QUIT, which
    // stays queued for the main message loop.
    static void processPendingEvents();

    struct Watched;

private:
    static LRESULT CALLBACK messageWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
    // One wait of at most `timeout` on the watched events and the thread's
    // input, serving what it ends with except messages; then the due timers.
    void waitOnce(std::optional<std::chrono::nanoseconds> timeout);
    void runPostedCalls();
    void runDueTimers();
    void serveWatch(std::uint64_t id);
    void shadowNextTimer();
    void unwatch(std::uint64_t id);
    class WatchEnd;

    HWND messageWindow_ = nullptr;
    bool finePeriod_ = false;
    std::mutex callsLock_;
    std::deque<std::function<void()>> calls_;
    TimerQueue timers_;
    // Told of every start and stop; cleared when the pump goes, so that a
    // timer outliving it tells nobody.
    std::shared_ptr<std::function<void()>> timersChanged_;
    std::optional<TimerQueue::Time> shadowedDue_;  // of the window timer, when one is set
    std::vector<std::shared_ptr<Watched>> watched_;
    std::uint64_t lastWatchId_ = 0;
};

}  // namespace dm::win32
