#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"
#include "support/text.hpp"

namespace dm {

// Where a finished reply goes: the link, which passes it on to its observer.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Whether a reply may still be shown (the window exists).
    virtual bool accepting() const = 0;
    // Once per reply, replacing the one shown before.
    virtual void show(const Text& reply) = 0;
};

// Turns the received bytes into replies. A reply is complete after 20 silent
// ticks of 4 ms; it is then shown through the sink and replyArrived is raised.
// Everything runs on the thread that receives the bytes: the silence is a
// timer of that thread's pump, restarted by every delivery and fired from its
// event processing, so a reply costs no thread and no spinning.
//
// The ticks keep their phase from the reply's first byte, as a watcher
// counting ticks from its start would: the tick under way when the last byte
// came is finished and 19 more are counted, so a reply is published between
// 76 and 80 ms after its last byte.
class ReplyAssembler {
public:
    static constexpr std::size_t capacity = 250;
    static constexpr std::chrono::microseconds tick{4000};
    static constexpr std::int64_t silenceTicks = 20;

    enum class State {
        idle,        // no reply under way
        collecting,  // a reply's bytes are coming; the silence timer runs
        publishing,  // the reply is being shown
        stopped,     // never publishes again
    };

    // On the pump's thread, which is where the bytes arrive.
    ReplyAssembler(ReplySink& sink, EventPump& pump, const PerformanceCounter& counter);
    ReplyAssembler(const ReplyAssembler&) = delete;
    ReplyAssembler& operator=(const ReplyAssembler&) = delete;

    // The bytes of one delivery, in arrival order.
    void onBytesReceived(std::span<const std::uint8_t> bytes);

    // When the window is being destroyed: the reply under way is never
    // published, and neither is any later one.
    void stop();

    // replyArrived: cleared by every byte and before every command; set when
    // a reply is published and by the link's full reset.
    [[nodiscard]] bool replyArrived() const { return replyArrived_; }
    void clearReplyArrived() { replyArrived_ = false; }
    void setReplyArrived() { replyArrived_ = true; }

    [[nodiscard]] State state() const { return state_; }

private:
    // The silence timer's callback.
    void publish();
    void beginReply(std::int64_t now);
    void store(std::span<const std::uint8_t> bytes);
    // Re-arms the silence timer for the tick boundary 20 ticks past the tick
    // that `now` falls in.
    void restartSilence(std::int64_t now);
    // The collected bytes as the reply text, zero bytes left out; the buffer
    // is empty afterwards.
    Text takeReply();

    ReplySink& sink_;
    const PerformanceCounter& counter_;
    std::unique_ptr<PumpTimer> silence_;

    State state_ = State::idle;
    std::array<std::uint8_t, capacity> rxBuffer_{};
    std::size_t rxCount_ = 0;
    bool replyArrived_ = false;
    std::int64_t replyBegan_ = 0;  // counter reading at the reply's first byte
    std::int64_t publishAt_ = 0;   // counter reading the timer is armed for
    std::int64_t countsPerTick_ = 1;
};

}  // namespace dm
