#include "message_box_closer.hpp"

namespace dm::win32::testing {
namespace {

constexpr int messageBoxTextId = 0xFFFF;  // the static text of a message box

struct Search {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK findMessageBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == search->process && std::wstring(className) == L"#32770" &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring textOf(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

// Enter, pressed and released on the control that has the focus in the
// box's thread, for the box's own message loop to handle.
void pressEnterIn(HWND box) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &thread);
    HWND focused = thread.hwndFocus != nullptr ? thread.hwndFocus : box;
    PostMessageW(focused, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(focused, WM_KEYUP, VK_RETURN, 0xC0000001);
}

}  // namespace

MessageBoxCloser::MessageBoxCloser(HWND watchedWindow, Answer answer)
    : watched_(watchedWindow), answer_(answer), thread_([this] { watch(); }) {}

MessageBoxCloser::~MessageBoxCloser() {
    stop_ = true;
    thread_.join();
}

std::vector<MessageBoxCloser::Seen> MessageBoxCloser::seen() const {
    std::lock_guard guard(lock_);
    return seen_;
}

void MessageBoxCloser::answer(HWND box) const {
    if (answer_ == Answer::enterKey) {
        pressEnterIn(box);
    } else {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

void MessageBoxCloser::watch() {
    while (!stop_) {
        Search search{GetCurrentProcessId()};
        EnumWindows(&findMessageBox, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            Seen box{textOf(search.found), textOf(GetDlgItem(search.found, messageBoxTextId)),
                     watched_ == nullptr || IsWindowEnabled(watched_) != FALSE};
            if (whileUp_) {
                whileUp_();
            }
            {
                std::lock_guard guard(lock_);
                seen_.push_back(box);
            }
            answer(search.found);
            // Answered again now and then: a key that came before the box
            // had given its button the focus goes unheard.
            for (int waited = 0; IsWindow(search.found) && !stop_; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (waited % 200 == 199) {
                    answer(search.found);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace dm::win32::testing
