#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"
#include "support/text.hpp"
#include "support/window_thread_handover.hpp"

namespace dm {

// Waits until the counter has advanced by `microseconds`, spinning: no sleep,
// no yield, no event dispatch. Zero or less returns at once.
void busyWaitMicroseconds(const PerformanceCounter& counter, std::int32_t microseconds);

// Where a finished reply goes: the window's receive box, or a program's own
// record of it.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Any thread: whether a reply may still be shown (the window exists).
    virtual bool accepting() const = 0;
    // The link's thread, once per reply, replacing the one shown before.
    virtual void show(const Text& reply) = 0;
};

// How the watcher counts the silence after the last byte.
enum class SilenceClock {
    // Each 4-ms tick a busy wait on the counter, counted one by one: the
    // window's own rule, which keeps a processor busy for each reply.
    busyTicks,
    // The ticks are the time elapsed since the last byte, read from the same
    // counter; the watcher sleeps between readings. A starved watcher never
    // under-counts the silence and never spins: for programs that run many
    // links at once.
    elapsedTicks,
};

// Turns the received bytes into replies. A reply is complete after 20 silent
// ticks of 4 ms; it is then shown through the sink and replyArrived is raised.
// One watcher thread per reply measures the silence; the receive-box update
// is handed over synchronously to the window thread through the event pump.
class ReplyAssembler {
public:
    static constexpr std::size_t capacity = 250;
    static constexpr std::int32_t tickMicroseconds = 4000;

    ReplyAssembler(ReplySink& sink, EventPump& pump, const PerformanceCounter& counter,
                   SilenceClock clock = SilenceClock::busyTicks);
    // Destroy on the window thread: like stopWatcher, it serves a receive-box
    // update that is under way.
    ~ReplyAssembler();
    ReplyAssembler(const ReplyAssembler&) = delete;
    ReplyAssembler& operator=(const ReplyAssembler&) = delete;

    // Window thread, once per received byte.
    void onByteReceived(std::uint8_t value);

    // Window thread, when the window is being destroyed: the live watcher
    // ends without publishing, and so does any later one.
    void stopWatcher();

    // Window thread: until no watcher is alive, serving its hand-over
    // meanwhile. A byte that comes while a watcher publishes belongs to no
    // reply, so a program that sends its next command as soon as a reply is
    // shown waits here first; else the next reply could lose its first byte.
    void awaitWatcherEnd();

    // replyArrived: cleared by every byte and before every command; set when
    // a reply is published and by the link's full reset.
    bool replyArrived() const;
    void clearReplyArrived();
    void setReplyArrived();

    // Set when the main window is created.
    void setSilenceLimit(std::int32_t ticks);
    // rxThread := none. Releases a watcher that has ended; a live watcher is
    // kept, so that two never run at once.
    void forgetWatcher();

private:
    // The watcher thread's body: watchSilence, then the end of the watcher.
    void runWatcher();
    void watchSilence();
    // The ticks of silence so far, and the wait for the next one.
    std::int32_t silenceCounted() const;
    void countSilence();
    std::int64_t countsPerTick() const;
    bool watcherAlive() const;
    // Joins a watcher that has ended, releasing its thread.
    void releaseEndedWatcher();
    void startWatcher();
    // Takes the collected bytes and empties the buffer (under rxLock_), then
    // makes them the reply text, zero bytes left out.
    Text takeReply();

    ReplySink& sink_;
    const PerformanceCounter& counter_;
    const SilenceClock clock_;
    WindowThreadHandover handover_;

    // rxBuffer and rxCount: the burst being collected. The lock is held only
    // to append one byte or to take the reply, never while waiting.
    std::mutex rxLock_;
    std::array<std::uint8_t, capacity> rxBuffer_{};
    std::uint8_t rxCount_ = 0;
    std::uint8_t replyLength_ = 0;  // the watcher's own

    std::atomic<std::int32_t> silenceTicks_{0};
    std::atomic<std::int64_t> lastByteAt_{0};  // counter reading; elapsedTicks only
    std::atomic<std::int32_t> silenceLimit_{20};
    std::atomic<std::int32_t> replyArrived_{0};
    std::atomic<bool> watcherStopRequested_{false};
    // True from a watcher's start until the last act of its body.
    std::atomic<bool> watcherRunning_{false};
    std::thread rxThread_;  // window thread only
};

}  // namespace dm
