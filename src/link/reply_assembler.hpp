#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"
#include "window/window_operations.hpp"

namespace dm {

// Waits until the counter has advanced by `microseconds`, spinning: no sleep,
// no yield, no event dispatch. Zero or less returns at once.
void busyWaitMicroseconds(const PerformanceCounter& counter, std::int32_t microseconds);

// Turns the received bytes into replies. A reply is complete after 20 silent
// ticks of 4 ms; it is then shown in 接收数据文本框 and replyArrived is raised.
// One watcher thread per reply measures the silence; the receive-box update
// is handed over synchronously to the window thread through the event pump.
class ReplyAssembler {
public:
    static constexpr std::size_t capacity = 250;
    static constexpr std::int32_t tickMicroseconds = 4000;

    ReplyAssembler(WindowOperations& window, EventPump& pump, const PerformanceCounter& counter);
    ~ReplyAssembler();
    ReplyAssembler(const ReplyAssembler&) = delete;
    ReplyAssembler& operator=(const ReplyAssembler&) = delete;

    // Window thread, once per received byte.
    void onByteReceived(std::uint8_t value);

    // Window thread, when the window is being destroyed: the live watcher
    // ends without publishing, and so does any later one.
    void stopWatcher();

    // replyArrived: cleared by every byte and before every command; set when
    // a reply is published and by the link's full reset.
    bool replyArrived() const;
    void clearReplyArrived();
    void setReplyArrived();

    // Set when the main window is created.
    void setSilenceLimit(std::int32_t ticks);
    void forgetWatcher();  // rxThread := none

private:
    // implementation details are the assembler's own
    struct State;
    void watchSilence();

    WindowOperations& window_;
    EventPump& pump_;
    const PerformanceCounter& counter_;
};

}  // namespace dm
