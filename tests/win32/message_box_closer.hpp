#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32_api.hpp"

namespace dm::win32::testing {

// Answers every message box of this process that comes up while it lives, as
// the user would with OK, and records each one's caption and text: a box that
// nothing closes would block its test for ever.
class MessageBoxCloser {
public:
    struct Seen {
        std::wstring caption;
        std::wstring text;
        bool ownerWindowEnabled = true;  // the watched window's state while the box was up
    };

    // How a box is answered: its OK command, or the Enter key as the user
    // presses it, to the box's focused button.
    enum class Answer { okCommand, enterKey };

    explicit MessageBoxCloser(HWND watchedWindow = nullptr, Answer answer = Answer::okCommand);
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    std::vector<Seen> seen() const;
    // Runs on the closer's thread while a box is up, before it is answered.
    void whileUp(std::function<void()> action) { whileUp_ = std::move(action); }

private:
    void watch();
    void answer(HWND box) const;

    HWND watched_;
    Answer answer_;
    std::function<void()> whileUp_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
    std::thread thread_;
};

}  // namespace dm::win32::testing
