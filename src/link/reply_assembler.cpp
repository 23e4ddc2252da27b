#include "link/reply_assembler.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

namespace dm {

void busyWaitMicroseconds(const PerformanceCounter& counter, std::int32_t microseconds) {
    const std::int64_t frequency = counter.frequency();
    const std::int64_t t0 = counter.now();
    const auto ticks = static_cast<std::int64_t>(static_cast<double>(frequency) *
                                                 static_cast<double>(microseconds) / 1000000.0);
    const std::int64_t target = t0 + ticks;
    for (std::int64_t last = t0; last < target;) {
        last = counter.now();
    }
}

ReplyAssembler::ReplyAssembler(ReplySink& sink, EventPump& pump, const PerformanceCounter& counter,
                               SilenceClock clock)
    : sink_(sink), counter_(counter), clock_(clock), handover_(pump) {}

ReplyAssembler::~ReplyAssembler() { stopWatcher(); }

void ReplyAssembler::onByteReceived(std::uint8_t value) {
    replyArrived_.store(0, std::memory_order_release);
    if (clock_ == SilenceClock::elapsedTicks) {
        lastByteAt_.store(counter_.now());
    }
    silenceTicks_.store(0);
    if (!watcherAlive()) {
        releaseEndedWatcher();
        {
            // No watcher is alive, so nothing contends; the lock keeps the
            // buffer's one rule simple.
            const std::lock_guard<std::mutex> held(rxLock_);
            rxCount_ = 0;  // nothing from an earlier burst survives
        }
        startWatcher();
    }
    const std::lock_guard<std::mutex> held(rxLock_);
    if (rxCount_ < capacity) {
        rxBuffer_[rxCount_] = value;
        ++rxCount_;
    }
}

void ReplyAssembler::stopWatcher() {
    watcherStopRequested_.store(true);
    // The watcher may be waiting for the window thread to show its reply;
    // serve that while waiting for it to end, never a bare join.
    handover_.serveUntil([this] { return !watcherAlive(); });
    if (rxThread_.joinable()) {
        rxThread_.join();
    }
}

void ReplyAssembler::awaitWatcherEnd() {
    handover_.serveUntil([this] { return !watcherAlive(); });
    releaseEndedWatcher();
}

bool ReplyAssembler::replyArrived() const {
    return replyArrived_.load(std::memory_order_acquire) != 0;
}

void ReplyAssembler::clearReplyArrived() { replyArrived_.store(0, std::memory_order_release); }

void ReplyAssembler::setReplyArrived() { replyArrived_.store(1, std::memory_order_release); }

void ReplyAssembler::setSilenceLimit(std::int32_t ticks) { silenceLimit_.store(ticks); }

void ReplyAssembler::forgetWatcher() {
    if (!watcherAlive()) {
        releaseEndedWatcher();
    }
}

bool ReplyAssembler::watcherAlive() const {
    return watcherRunning_.load(std::memory_order_acquire);
}

void ReplyAssembler::releaseEndedWatcher() {
    if (rxThread_.joinable()) {
        rxThread_.join();  // its body has finished; only the thread's exit remains
    }
}

void ReplyAssembler::startWatcher() {
    if (watcherStopRequested_.load()) {
        return;  // it would end at its first check: spare the thread
    }
    watcherRunning_.store(true, std::memory_order_release);
    try {
        rxThread_ = std::thread([this] { runWatcher(); });
    } catch (const std::system_error&) {
        // No watcher: the byte is still stored, and the next byte tries again
        // after emptying the buffer. The waiting operation runs out of time.
        watcherRunning_.store(false, std::memory_order_release);
    }
}

void ReplyAssembler::runWatcher() {
    watchSilence();
    watcherRunning_.store(false, std::memory_order_release);
    handover_.wake();  // a stopWatcher in progress sees the end at once
}

void ReplyAssembler::watchSilence() {
    silenceTicks_.store(0);
    while (silenceCounted() < silenceLimit_.load()) {
        if (watcherStopRequested_.load()) {
            return;
        }
        countSilence();
    }
    if (watcherStopRequested_.load()) {
        return;
    }
    const Text reply = takeReply();
    if (watcherStopRequested_.load()) {
        return;
    }
    if (sink_.accepting()) {
        handover_.runOnWindowThread([this, &reply] { sink_.show(reply); });
    }
    // Only now: a poller that sees the flag finds the text in the box.
    replyArrived_.store(1, std::memory_order_release);
}

std::int32_t ReplyAssembler::silenceCounted() const {
    if (clock_ == SilenceClock::busyTicks) {
        return silenceTicks_.load();
    }
    // Derived afresh from the last byte's time at every test, never
    // accumulated, so a byte that lands meanwhile is never lost to a count.
    const std::int64_t elapsed = std::max<std::int64_t>(0, counter_.now() - lastByteAt_.load());
    return static_cast<std::int32_t>(std::min<std::int64_t>(elapsed / countsPerTick(), INT32_MAX));
}

void ReplyAssembler::countSilence() {
    if (clock_ == SilenceClock::busyTicks) {
        busyWaitMicroseconds(counter_, tickMicroseconds);
        silenceTicks_.fetch_add(1);
        return;
    }
    // Asleep until the next tick is due, one tick at most: a byte meanwhile
    // only moves the due time on.
    const std::int64_t perTick = countsPerTick();
    const std::int64_t elapsed = std::max<std::int64_t>(0, counter_.now() - lastByteAt_.load());
    const std::int64_t untilNextTick = perTick - elapsed % perTick;
    const std::int64_t microseconds = untilNextTick * 1000000 / counter_.frequency();
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::clamp<std::int64_t>(microseconds, 1, tickMicroseconds)));
}

std::int64_t ReplyAssembler::countsPerTick() const {
    return std::max<std::int64_t>(1, counter_.frequency() * tickMicroseconds / 1000000);
}

Text ReplyAssembler::takeReply() {
    std::array<std::uint8_t, capacity> bytes{};
    {
        const std::lock_guard<std::mutex> held(rxLock_);
        replyLength_ = rxCount_;
        std::copy_n(rxBuffer_.begin(), replyLength_, bytes.begin());
        rxCount_ = 0;
    }
    Text reply;
    reply.reserve(replyLength_);
    for (std::size_t i = 0; i < replyLength_; ++i) {
        if (bytes[i] != 0) {
            reply.push_back(static_cast<char>(bytes[i]));
        }
    }
    return reply;
}

}  // namespace dm
