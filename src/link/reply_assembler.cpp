#include "link/reply_assembler.hpp"

#include <algorithm>

namespace dm {

ReplyAssembler::ReplyAssembler(ReplySink& sink, EventPump& pump, const PerformanceCounter& counter)
    : sink_(sink),
      counter_(counter),
      silence_(pump.makeTimer([this] { publish(); })),
      countsPerTick_(
          std::max<std::int64_t>(1, counter.frequency() * tick.count() / std::micro::den)) {}

void ReplyAssembler::onBytesReceived(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    replyArrived_ = false;
    if (state_ == State::stopped) {
        return;
    }
    const std::int64_t now = counter_.now();
    // A byte while the reply before is being shown begins the next reply:
    // the bytes are taken before the reply is shown, so nothing is mixed.
    if (state_ != State::collecting) {
        beginReply(now);
    }
    store(bytes);
    restartSilence(now);
}

void ReplyAssembler::stop() {
    state_ = State::stopped;
    silence_->stop();
}

void ReplyAssembler::beginReply(std::int64_t now) {
    rxCount_ = 0;  // nothing from an earlier burst survives
    replyBegan_ = now;
    state_ = State::collecting;
}

void ReplyAssembler::store(std::span<const std::uint8_t> bytes) {
    // Past the cap the bytes are dropped; they still restart the silence.
    const std::size_t room = capacity - rxCount_;
    const std::size_t taken = std::min(room, bytes.size());
    std::copy_n(bytes.begin(), taken, rxBuffer_.begin() + static_cast<std::ptrdiff_t>(rxCount_));
    rxCount_ += taken;
}

void ReplyAssembler::restartSilence(std::int64_t now) {
    const std::int64_t tickUnderWay = std::max<std::int64_t>(0, now - replyBegan_) / countsPerTick_;
    const std::int64_t due = replyBegan_ + (tickUnderWay + silenceTicks) * countsPerTick_;
    // Bytes within one tick leave the due time where it is.
    if (due == publishAt_ && silence_->armed()) {
        return;
    }
    publishAt_ = due;
    // Rounded up: the timer may fire late, never early.
    silence_->start(countsToNanosecondsUp(due - now, counter_.frequency()));
}

void ReplyAssembler::publish() {
    if (state_ != State::collecting) {
        return;
    }
    state_ = State::publishing;
    const Text reply = takeReply();
    if (sink_.accepting()) {
        sink_.show(reply);
    }
    // A byte during the show began the next reply, which keeps the flag
    // down until it is published in turn; a stop publishes nothing more.
    if (state_ == State::publishing) {
        state_ = State::idle;
        // Only now: a poller that sees the flag finds the text in the box.
        replyArrived_ = true;
    }
}

Text ReplyAssembler::takeReply() {
    Text reply;
    reply.reserve(rxCount_);
    for (std::size_t i = 0; i < rxCount_; ++i) {
        if (rxBuffer_[i] != 0) {
            reply.push_back(static_cast<char>(rxBuffer_[i]));
        }
    }
    rxCount_ = 0;
    return reply;
}

}  // namespace dm
