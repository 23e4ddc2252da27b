/*
 * Queues reply steps and carries each out once its time has come, with nextAt_ as the one deadline
 * they share. The caller sleeps until nextDue and then calls advance, which works from the front
 * and stops at the first step not yet due. A send step is visited at least twice: first to start
 * its line time, then to write its bytes.
 */
#include "paced_output.hpp"

#include <cstdint>

namespace dm::instrument {

void PacedOutput::enqueue(const std::vector<Action>& reply, Clock::time_point now) {
    if (queue_.empty() && nextAt_ < now) {
        nextAt_ = now;
    }
    queue_.insert(queue_.end(), reply.begin(), reply.end());
}

std::optional<PacedOutput::Clock::time_point> PacedOutput::nextDue() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    return nextAt_;
}

bool PacedOutput::advance(Clock::time_point now) {
    while (!queue_.empty() && nextAt_ <= now) {
        Action& step = queue_.front();
        switch (step.kind) {
            case Action::Kind::hangUp:
                return false;
            case Action::Kind::pause:
                nextAt_ += step.pause;
                queue_.pop_front();
                break;
            case Action::Kind::send:
                if (send(step, now)) {
                    queue_.pop_front();
                }
                break;
        }
    }
    return true;
}

bool PacedOutput::send(Action& step, Clock::time_point now) {
    if (!frontOnTheWire_) {
        if (nextAt_ + 2 * byteTime_ < now) {
            nextAt_ = now;  // late: no burst faster than the line
        }
        // At 9600 baud a byte takes about 1.04 ms, so a 63-byte run is written some 65.6 ms later.
        nextAt_ += static_cast<std::int64_t>(step.bytes.size()) * byteTime_;
        frontOnTheWire_ = true;
        return false;
    }
    const std::string_view rest = std::string_view(step.bytes).substr(sentOfFront_);
    sentOfFront_ += write_(rest);
    if (sentOfFront_ < step.bytes.size()) {
        nextAt_ = now + byteTime_;  // the line is full: the rest later
        return false;
    }
    frontOnTheWire_ = false;
    sentOfFront_ = 0;
    return true;
}

}  // namespace dm::instrument
