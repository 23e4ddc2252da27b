#include "win32_event_pump.hpp"

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <utility>

namespace dm::win32 {
namespace {

constexpr wchar_t messageWindowClass[] = L"DualmasterPostedCalls";
constexpr UINT runPostedCallsMessage = WM_APP + 0x100;
constexpr UINT watchSignalledMessage = WM_APP + 0x101;  // wParam: the watch's number
constexpr UINT_PTR shadowTimerId = 1;
// Every kind of window input: keys, mouse, posted and sent messages, timers,
// paint and hot keys; raw input is not part of it.
constexpr DWORD anyWindowInput = 0xFF;
// Beyond it a wait counts as endless (INFINITE is one more).
constexpr auto longestTimeout = std::chrono::milliseconds(INFINITE - 1);

void registerMessageWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = messageWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

TimerQueue::Time clockReading() { return std::chrono::steady_clock::now().time_since_epoch(); }

// Rounded up, so that a wait never ends before what it waits for.
DWORD timeoutOf(std::chrono::nanoseconds wait) {
    const auto milliseconds =
        std::chrono::ceil<std::chrono::milliseconds>(std::clamp<std::chrono::nanoseconds>(
            wait, std::chrono::nanoseconds::zero(), longestTimeout));
    return static_cast<DWORD>(milliseconds.count());
}

// Forwards to the queue's timer and tells the pump, which shadows the next
// due time with a window timer for the modal loops.
class Win32PumpTimer final : public PumpTimer {
public:
    Win32PumpTimer(std::unique_ptr<PumpTimer> queued,
                   std::shared_ptr<std::function<void()>> changed)
        : queued_(std::move(queued)), changed_(std::move(changed)) {}

    void start(std::chrono::nanoseconds after) override {
        queued_->start(after);
        tell();
    }
    void stop() override {
        queued_->stop();
        tell();
    }
    bool armed() const override { return queued_->armed(); }

private:
    void tell() const {
        if (*changed_) {
            (*changed_)();
        }
    }

    std::unique_ptr<PumpTimer> queued_;
    std::shared_ptr<std::function<void()>> changed_;
};

}  // namespace

struct Win32EventPump::Watched {
    std::uint64_t id = 0;
    HANDLE event = nullptr;
    std::function<void()> signalled;
    HWND window = nullptr;      // where the thread pool's wait posts
    HANDLE poolWait = nullptr;  // that wait's registration
};

namespace {

// Runs on the thread pool's wait thread: a message is all it may send.
VOID CALLBACK postSignalled(PVOID context, BOOLEAN /*timedOut*/) {
    const auto* watched = static_cast<const Win32EventPump::Watched*>(context);
    PostMessageW(watched->window, watchSignalledMessage, static_cast<WPARAM>(watched->id), 0);
}

}  // namespace

class Win32EventPump::WatchEnd final : public Watch {
public:
    WatchEnd(Win32EventPump& pump, std::uint64_t id) : pump_(pump), id_(id) {}
    ~WatchEnd() override { pump_.unwatch(id_); }
    WatchEnd(const WatchEnd&) = delete;
    WatchEnd& operator=(const WatchEnd&) = delete;

private:
    Win32EventPump& pump_;
    std::uint64_t id_;
};

Win32EventPump::Win32EventPump()
    : timers_(&clockReading),
      timersChanged_(std::make_shared<std::function<void()>>([this] { shadowNextTimer(); })) {
    registerMessageWindowClass(&Win32EventPump::messageWindowProcedure);
    messageWindow_ = CreateWindowExW(0, messageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The system's clock otherwise ticks every 15.6 ms, and a reply is framed
    // by 80 ms of silence counted to the millisecond.
    finePeriod_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

Win32EventPump::~Win32EventPump() {
    *timersChanged_ = nullptr;
    while (!watched_.empty()) {
        unwatch(watched_.back()->id);
    }
    if (messageWindow_ != nullptr) {
        SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, 0);
        DestroyWindow(messageWindow_);
    }
    if (finePeriod_) {
        timeEndPeriod(1);
    }
}

void Win32EventPump::pumpFor(std::chrono::nanoseconds duration, const std::function<bool()>& done) {
    if (done && done()) {
        return;
    }
    const auto start = clockReading();
    const auto end = start + std::min<std::chrono::nanoseconds>(duration, longestTimeout);
    for (auto now = start; now < end; now = clockReading()) {
        waitOnce(end - now);
        processPendingEvents();
        if (done && done()) {
            return;
        }
    }
}

bool Win32EventPump::nextMessage(MSG& message) {
    for (;;) {
        runDueTimers();  // also when messages keep coming and the wait is never reached
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            return message.message != WM_QUIT;
        }
        waitOnce(std::nullopt);
    }
}

void Win32EventPump::waitOnce(std::optional<std::chrono::nanoseconds> timeout) {
    if (const auto due = timers_.nextDue()) {
        const auto untilDue = *due - clockReading();
        timeout = timeout ? std::min(*timeout, untilDue) : untilDue;
    }
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS - 1> events{};
    std::array<std::uint64_t, MAXIMUM_WAIT_OBJECTS - 1> ids{};
    const DWORD count = static_cast<DWORD>(std::min(watched_.size(), events.size()));
    for (DWORD i = 0; i < count; ++i) {
        events[i] = watched_[i]->event;
        ids[i] = watched_[i]->id;
    }
    const DWORD result = MsgWaitForMultipleObjects(
        count, events.data(), FALSE, timeout ? timeoutOf(*timeout) : INFINITE, anyWindowInput);
    if (result < WAIT_OBJECT_0 + count) {
        serveWatch(ids[result - WAIT_OBJECT_0]);
    } else if (result == WAIT_FAILED) {
        Sleep(1);  // the caller's end still comes; do not burn the processor meanwhile
    }
    runDueTimers();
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

std::unique_ptr<PumpTimer> Win32EventPump::makeTimer(std::function<void()> fired) {
    return std::make_unique<Win32PumpTimer>(timers_.makeTimer(std::move(fired)), timersChanged_);
}

void Win32EventPump::runDueTimers() {
    timers_.runDue(clockReading());
    shadowNextTimer();
}

// A window timer counts in whole milliseconds, from 10 ms up, and comes only
// when no other message is queued: precise enough for a modal loop, which
// ends soon, while the pump's own waits keep the exact time.
void Win32EventPump::shadowNextTimer() {
    const auto due = timers_.nextDue();
    if (due == shadowedDue_) {
        return;
    }
    if (!due) {
        KillTimer(messageWindow_, shadowTimerId);
    } else {
        SetTimer(messageWindow_, shadowTimerId,
                 std::max<DWORD>(timeoutOf(*due - clockReading()), 1), nullptr);
    }
    shadowedDue_ = due;
}

std::unique_ptr<Win32EventPump::Watch> Win32EventPump::watch(HANDLE autoResetEvent,
                                                             std::function<void()> signalled) {
    if (watched_.size() >= MAXIMUM_WAIT_OBJECTS - 1) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // MsgWaitForMultipleObjects waits on no more
        return nullptr;
    }
    auto watched = std::make_shared<Watched>();
    watched->id = ++lastWatchId_;
    watched->event = autoResetEvent;
    watched->signalled = std::move(signalled);
    watched->window = messageWindow_;
    if (!RegisterWaitForSingleObject(&watched->poolWait, autoResetEvent, &postSignalled,
                                     watched.get(), INFINITE, WT_EXECUTEINWAITTHREAD)) {
        return nullptr;
    }
    watched_.push_back(watched);
    return std::make_unique<WatchEnd>(*this, watched->id);
}

void Win32EventPump::unwatch(std::uint64_t id) {
    const auto found = std::find_if(watched_.begin(), watched_.end(),
                                    [id](const auto& watched) { return watched->id == id; });
    if (found == watched_.end()) {
        return;
    }
    // Waits for a post under way; a message already posted names a watch
    // that is gone and is dropped.
    UnregisterWaitEx((*found)->poolWait, INVALID_HANDLE_VALUE);
    watched_.erase(found);
}

void Win32EventPump::serveWatch(std::uint64_t id) {
    const auto found = std::find_if(watched_.begin(), watched_.end(),
                                    [id](const auto& watched) { return watched->id == id; });
    if (found != watched_.end()) {
        const std::shared_ptr<Watched> watched = *found;  // lives on should the call unwatch it
        watched->signalled();
    }
}

LRESULT CALLBACK Win32EventPump::messageWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    auto* pump = reinterpret_cast<Win32EventPump*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (pump == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
        case runPostedCallsMessage:
            pump->runPostedCalls();
            return 0;
        case watchSignalledMessage:
            pump->serveWatch(static_cast<std::uint64_t>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == shadowTimerId) {
                // A window timer repeats: it is set again for what is due next.
                KillTimer(window, shadowTimerId);
                pump->shadowedDue_.reset();
                pump->runDueTimers();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace dm::win32
