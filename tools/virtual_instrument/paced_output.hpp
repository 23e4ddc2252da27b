#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "instrument_protocol.hpp"

namespace dm::instrument {

// The instrument's transmitter. Each run of bytes of a reply takes the time
// its bytes take on the line and is handed to the line whole when its last
// byte would have left: the reply ends when it would on a real line, yet a
// delay of this process (a busy machine) can only move a run, never open a
// gap inside it, as a real transmitter's buffer never does. Pauses are taken
// as they come, and a hang-up is said when due. Never faster than the line:
// after a delay it picks up the pace from now instead of catching up.
class PacedOutput {
public:
    using Clock = std::chrono::steady_clock;

    // `write` hands bytes to the line and gives how many it took (0 when the
    // line cannot take any now).
    template <typename Write>
    PacedOutput(std::chrono::nanoseconds byteTime, Write write)
        : byteTime_(byteTime), write_(std::move(write)) {}

    void enqueue(const std::vector<Action>& reply, Clock::time_point now);

    // When the next step is due; none while there is nothing to send.
    [[nodiscard]] std::optional<Clock::time_point> nextDue() const;

    // Carries out every step due by `now`. false: a hang-up is due.
    [[nodiscard]] bool advance(Clock::time_point now);

    [[nodiscard]] bool idle() const { return queue_.empty(); }

private:
    // Handles the send step in front; true once all of it is on the line.
    bool send(Action& step, Clock::time_point now);

    std::chrono::nanoseconds byteTime_;
    std::function<std::size_t(std::string_view)> write_;
    std::deque<Action> queue_;
    bool frontOnTheWire_ = false;  // the front run's line time is under way
    std::size_t sentOfFront_ = 0;
    Clock::time_point nextAt_{};
};

}  // namespace dm::instrument
