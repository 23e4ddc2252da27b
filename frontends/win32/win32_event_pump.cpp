#include "win32_event_pump.hpp"

#include <utility>

namespace dm::win32 {
namespace {

constexpr wchar_t messageWindowClass[] = L"DualmasterPostedCalls";
constexpr UINT runPostedCallsMessage = WM_APP + 0x100;
// Every kind of window input: keys, mouse, posted and sent messages, timers,
// paint and hot keys; raw input is not part of it.
constexpr DWORD anyWindowInput = 0xFF;

void registerMessageWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = messageWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

}  // namespace

Win32EventPump::Win32EventPump() {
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

void Win32EventPump::pumpUntilDue(std::int64_t dueTime100ns) {
    HANDLE timer = CreateWaitableTimerA(nullptr, FALSE, nullptr);
    if (timer == nullptr) {
        return;
    }
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = dueTime100ns;
    if (SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE)) {
        for (;;) {
            const DWORD result =
                MsgWaitForMultipleObjects(1, &timer, FALSE, INFINITE, anyWindowInput);
            if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) {
                break;  // a failed wait would fail again: give up rather than spin
            }
            processPendingEvents();
        }
    }
    CloseHandle(timer);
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
