/*
 * Reports COM ports that come and go, from two sources that run on one thread: device messages
 * sent to a hidden window, and a timed look that compares the ports present now with those of the
 * look before. watchPorts fills the watched set and the first present set, then starts the thread
 * and waits until it can receive messages. From then on the thread works on present_ without a
 * lock, and lock_ guards only the thread id. Both sources end in noteDeparture and noteChange. The
 * destructor ends the message loop with WM_QUIT and joins.
 */
#include "win32_port_watch.hpp"

#include <dbt.h>

#include <algorithm>
#include <condition_variable>
#include <string>
#include <vector>

#include "serial/port_listing.hpp"
#include "setupapi_port_enumerator.hpp"

namespace dm::cli {

namespace {

constexpr wchar_t windowClass[] = L"DualmasterPortWatch";
constexpr UINT_PTR lookTimer = 1;
constexpr UINT namedPortsEveryMilliseconds = 250;
constexpr UINT everyPortEveryMilliseconds = 1000;

// "COM12" (any case) → 12.
std::optional<std::int32_t> comNumberOfName(const wchar_t* name) {
    // The prefix is compared without regard to case, and only three characters of it, so "com7"
    // passes here and "LPT1" does not.
    if (name == nullptr || _wcsnicmp(name, L"COM", 3) != 0) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const wchar_t* digit = name + 3;
    // The bound ends the loop as soon as the value leaves the 32-bit range, so the 64-bit number
    // can't overflow: it reaches at most 2147483647 * 10 + 9. The check below then refuses it.
    for (; *digit >= L'0' && *digit <= L'9' && number <= INT32_MAX; ++digit) {
        number = number * 10 + (*digit - L'0');
    }
    // Refuses trailing characters ("COM3x"), a name without digits ("COM") and zero ("COM0").
    if (*digit != L'\0' || digit == name + 3 || number < 1 || number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

}  // namespace

Win32PortWatch::~Win32PortWatch() {
    DWORD thread = 0;
    {
        const std::lock_guard held(lock_);
        thread = threadId_;
    }
    // The id is still 0 when watchPorts was never called; then there is no thread to end or to
    // join.
    if (thread != 0) {
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    }
    // The join must come before the members go, since the thread uses this object until run
    // returns.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool Win32PortWatch::isPresent(std::int32_t comNumber) const {
    const std::wstring name = L"COM" + std::to_wstring(comNumber);
    wchar_t target[512];
    // A target too long for the buffer still proves that the name exists, so that one error counts
    // as present.
    return QueryDosDeviceW(name.c_str(), target, static_cast<DWORD>(std::size(target))) != 0 ||
           GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

void Win32PortWatch::watchPorts(const std::set<std::int32_t>& comNumbers) {
    // Only the first call has an effect: a later one with other numbers changes neither the set
    // nor the thread.
    std::call_once(started_, [this, comNumbers] {
        watched_ = comNumbers;
        // Needs watched_ set first, since presentNow chooses by it what to ask. Ports present
        // already are thus the starting point and not reported as arrivals by the first look.
        present_ = presentNow();
        std::mutex startedLock;
        std::condition_variable running;
        bool ready = false;
        thread_ = std::thread([&] {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists
            {
                const std::lock_guard held(startedLock);
                {
                    const std::lock_guard own(lock_);
                    threadId_ = GetCurrentThreadId();
                }
                ready = true;
            }
            running.notify_all();
            run();
        });
        std::unique_lock held(startedLock);
        // Returns only once the thread has its queue and its id is stored; without this a
        // destructor run right afterwards could find no id, post no WM_QUIT and wait forever in
        // the join.
        running.wait(held, [&] { return ready; });
    });
}

std::optional<WatchFallback> Win32PortWatch::fallback() const {
    using std::chrono::milliseconds;
    // Told by the system's device messages, and looking besides.
    return watched_.empty() ? WatchFallback{{}, milliseconds(everyPortEveryMilliseconds), true}
                            : WatchFallback{{}, milliseconds(namedPortsEveryMilliseconds), false};
}

void Win32PortWatch::run() {
    WNDCLASSEXW registration{};
    registration.cbSize = sizeof registration;
    registration.lpfnWndProc = &Win32PortWatch::windowProcedure;
    registration.hInstance = GetModuleHandleW(nullptr);
    registration.lpszClassName = windowClass;
    RegisterClassExW(&registration);  // fails harmlessly when already registered
    // A top-level window that is never shown: the system broadcasts the
    // arrival and removal of COM ports to top-level windows only.
    HWND window = CreateWindowExW(0, windowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The look runs on a thread timer, with or without the window.
    const UINT every = watched_.empty() ? everyPortEveryMilliseconds : namedPortsEveryMilliseconds;
    // A timer without a window gets its id from the system, which ignores the one passed in;
    // KillTimer below therefore needs the returned value.
    const UINT_PTR timer = SetTimer(nullptr, lookTimer, every, nullptr);
    MSG message;
    // WM_QUIT makes GetMessageW return 0 and an error makes it return -1; either ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The timer belongs to no window, so dispatching its message would not reach
        // windowProcedure; it is handled here.
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
            look();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
    if (window != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

LRESULT CALLBACK Win32PortWatch::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        // Null for messages that arrive while the window is being created, before run has stored
        // the pointer, and again once run has cleared it ahead of DestroyWindow.
        auto* watch = reinterpret_cast<Win32PortWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (watch != nullptr) {
            watch->onDeviceChange(wParam, lParam);
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32PortWatch::onDeviceChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) {
        return;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    std::optional<std::int32_t> number;
    // The type must be checked before the cast: only a port's record has the name field.
    if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_PORT) {
        number = comNumberOfName(reinterpret_cast<const DEV_BROADCAST_PORT_W*>(header)->dbcp_name);
    }
    if (event == DBT_DEVICEREMOVECOMPLETE && number) {
        // Taken out here so that the next look doesn't find the port missing and report the same
        // departure again.
        present_.erase(*number);
        noteDeparture(*number);
        return;
    }
    if (number) {
        present_.insert(*number);
    }
    noteChange();
}

void Win32PortWatch::look() {
    const std::set<std::int32_t> now = presentNow();
    bool changed = false;
    for (const std::int32_t number : present_) {
        if (!now.contains(number)) {
            noteDeparture(number);
            changed = true;
        }
    }
    // Arrivals: with 3 present before and 3 and 9 now, the old set doesn't include the new one.
    // Both are ordered sets, as std::includes requires.
    changed = changed || !std::includes(present_.begin(), present_.end(), now.begin(), now.end());
    present_ = now;
    if (changed) {
        noteChange();
    }
}

std::set<std::int32_t> Win32PortWatch::presentNow() const {
    std::set<std::int32_t> present;
    if (watched_.empty()) {
        win32::SetupApiPortEnumerator ports;
        std::vector<SerialPortEntry> entries;
        listSerialPorts(ports, entries);
        for (const SerialPortEntry& entry : entries) {
            // An entry without a positive number can't be named COMn and is left out.
            if (entry.comNumber > 0) {
                present.insert(entry.comNumber);
            }
        }
        return present;
    }
    for (const std::int32_t number : watched_) {
        if (isPresent(number)) {
            present.insert(number);
        }
    }
    return present;
}

}  // namespace dm::cli
