#include "paced_output.hpp"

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
                if (nextAt_ + 2 * byteTime_ < now) {
                    nextAt_ = now;  // late: no burst faster than the line
                }
                if (sentOfFront_ < step.bytes.size()) {
                    if (!writeByte_(step.bytes[sentOfFront_])) {
                        nextAt_ = now + byteTime_;  // the line is full: try again later
                        return true;
                    }
                    ++sentOfFront_;
                    nextAt_ += byteTime_;
                }
                if (sentOfFront_ >= step.bytes.size()) {
                    queue_.pop_front();
                    sentOfFront_ = 0;
                }
                break;
        }
    }
    return true;
}

}  // namespace dm::instrument
