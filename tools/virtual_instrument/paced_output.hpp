#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "instrument_protocol.hpp"

namespace dm::instrument {

// The instrument's transmitter: puts the replies' bytes on the line one at a
// time at the line's pace, takes pauses as they come, and says when a hang-up
// is due. Never faster than the line: after a delay it picks up the pace from
// now instead of catching up in a burst.
class PacedOutput {
public:
    using Clock = std::chrono::steady_clock;

    // `writeByte` gives false when the line cannot take the byte now.
    template <typename WriteByte>
    PacedOutput(std::chrono::nanoseconds byteTime, WriteByte writeByte)
        : byteTime_(byteTime), writeByte_(std::move(writeByte)) {}

    void enqueue(const std::vector<Action>& reply, Clock::time_point now);

    // When the next step is due; none while there is nothing to send.
    std::optional<Clock::time_point> nextDue() const;

    // Carries out every step due by `now`. false: a hang-up is due.
    bool advance(Clock::time_point now);

    bool idle() const { return queue_.empty(); }

private:
    std::chrono::nanoseconds byteTime_;
    std::function<bool(char)> writeByte_;
    std::deque<Action> queue_;
    std::size_t sentOfFront_ = 0;
    Clock::time_point nextAt_{};
};

}  // namespace dm::instrument
