#include "win32_event_pump.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ratio>
#include <utility>

namespace dm::win32 {
namespace {

constexpr wchar_t messageWindowClass[] = L"DualmasterPostedCalls";
constexpr UINT runPostedCallsMessage = WM_APP + 0x100;
// Every kind of window input: keys, mouse, posted and sent messages, timers,
// paint and hot keys; raw input is not part of it.
constexpr DWORD anyWindowInput = 0xFF;

using Intervals100ns = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// The wait that a due time asks for, within what the clock can count.
std::chrono::milliseconds relativeWaitOf(std::int64_t dueTime100ns) {
    constexpr auto longestWait = std::chrono::hours(24 * 365 * 100);
    if (dueTime100ns >= 0) {
        return std::chrono::milliseconds(0);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        Intervals100ns(-std::max(dueTime100ns, -std::numeric_limits<std::int64_t>::max())));
    return std::min<std::chrono::milliseconds>(wait, longestWait);
}

void registerMessageWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = messageWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

}  // namespace

Win32EventPump::Win32EventPump(TimerMaker makeTimer) : makeTimer_(makeTimer) {
    registerMessageWindowClass(&Win32EventPump::messageWindowProcedure);
    messageWindow_ = CreateWindowExW(0, messageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventPump::~Win32EventPump() {
    if (messageWindow_ != nullptr) {
        SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, 0);
        DestroyWindow(messageWindow_);
    }
}

HANDLE Win32EventPump::makeWaitableTimer() { return CreateWaitableTimerA(nullptr, FALSE, nullptr); }

void Win32EventPump::pumpUntilDue(std::int64_t dueTime100ns) { pump(dueTime100ns, nullptr); }

void Win32EventPump::pumpUntilDueOr(std::int64_t dueTime100ns, const std::function<bool()>& done) {
    pump(dueTime100ns, &done);
}

void Win32EventPump::pump(std::int64_t dueTime100ns, const std::function<bool()>* done) {
    if (done != nullptr && (*done)()) {
        return;
    }
    // Taken first, so that a timer failing midway leaves only the rest of
    // the wait to the deadline. A due time of 0 or more is already past.
    const auto deadline = std::chrono::steady_clock::now() + relativeWaitOf(dueTime100ns);
    HANDLE timer = makeTimer_();
    const TimerWait ended =
        timer != nullptr ? waitOnTimer(timer, dueTime100ns, done) : TimerWait::failed;
    if (timer != nullptr) {
        CloseHandle(timer);
    }
    if (ended == TimerWait::failed) {
        // Every caller counts on the time having passed: a pause that ends at
        // once would turn the link's 20-ms polls into nothing.
        waitUntil(deadline, done);
    }
}

Win32EventPump::TimerWait Win32EventPump::waitOnTimer(HANDLE timer, std::int64_t dueTime100ns,
                                                      const std::function<bool()>* done) {
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = dueTime100ns;
    if (!SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE)) {
        return TimerWait::failed;
    }
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, anyWindowInput);
        if (result == WAIT_OBJECT_0) {
            return TimerWait::fired;
        }
        if (result == WAIT_FAILED) {
            return TimerWait::failed;  // it would fail again: spinning on it never ends
        }
        processPendingEvents();
        if (done != nullptr && (*done)()) {
            return TimerWait::done;
        }
    }
}

void Win32EventPump::waitUntil(std::chrono::steady_clock::time_point deadline,
                               const std::function<bool()>* done) {
    for (;;) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) {
            return;
        }
        const DWORD result = MsgWaitForMultipleObjects(
            0, nullptr, FALSE, static_cast<DWORD>(remaining.count()), anyWindowInput);
        if (result == WAIT_FAILED) {
            Sleep(1);  // the deadline still ends it; do not burn the processor meanwhile
        }
        processPendingEvents();
        if (done != nullptr && (*done)()) {
            return;
        }
    }
}

void Win32EventPump::processPendingEvents() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        // Retrieved without blocking, in the wide form, so that typed
        // characters reach the controls whatever the ANSI code page.
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            break;
        }
        if (message.message == WM_QUIT) {
            // Posted by another thread between the look and the retrieval:
            // put it back for the main loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32EventPump::post(std::function<void()> call) {
    {
        std::lock_guard lock(callsLock_);
        calls_.push_back(std::move(call));
    }
    // Should the post fail (a full queue), the call still runs with the next
    // one, which drains the whole queue.
    PostMessageW(messageWindow_, runPostedCallsMessage, 0, 0);
}

void Win32EventPump::runPostedCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(callsLock_);
            if (calls_.empty()) {
                return;
            }
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();  // outside the lock: it may post again or pump nested events
    }
}

LRESULT CALLBACK Win32EventPump::messageWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    if (message == runPostedCallsMessage) {
        auto* pump = reinterpret_cast<Win32EventPump*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (pump != nullptr) {
            pump->runPostedCalls();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace dm::win32
