/*
 * Lets threads sleep until the set of ports changes, using counters that only grow. A waiter notes
 * the count, looks at the ports, then waits for a different count, so a change in between is not
 * lost. An interrupt is permanent and ends every later wait at once.
 */
#include "station/port_watch.hpp"

namespace dm::cli {

std::uint64_t PortWatch::changes() const {
    const std::lock_guard held(lock_);
    return changes_;
}

std::uint64_t PortWatch::departures(std::int32_t comNumber) const {
    const std::lock_guard held(lock_);
    const auto found = departures_.find(comNumber);
    return found == departures_.end() ? 0 : found->second;
}

void PortWatch::awaitChange(std::uint64_t seen, Clock::time_point deadline) const {
    std::unique_lock held(lock_);
    // The predicate is tested before sleeping and after each wake-up, which covers both a change
    // that came earlier and a spurious wake-up.
    const auto done = [&] { return changes_ != seen || interrupted_; };
    if (deadline == Clock::time_point::max()) {
        changed_.wait(held, done);  // a time that far would overflow some clocks' arithmetic
    } else {
        changed_.wait_until(held, deadline, done);
    }
}

void PortWatch::interrupt() {
    {
        const std::lock_guard held(lock_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool PortWatch::interrupted() const {
    const std::lock_guard held(lock_);
    return interrupted_;
}

void PortWatch::noteChange() {
    {
        const std::lock_guard held(lock_);
        ++changes_;
    }
    changed_.notify_all();
}

void PortWatch::noteDeparture(std::int32_t comNumber) {
    {
        const std::lock_guard held(lock_);
        // Both counters move under one lock, so whoever sees the new change count also finds the
        // departure.
        ++departures_[comNumber];
        ++changes_;
    }
    changed_.notify_all();
}

bool awaitPresent(const PortWatch& watch, std::int32_t comNumber) {
    for (;;) {
        // The count first: a change after it ends the wait, however soon.
        const std::uint64_t seen = watch.changes();
        if (watch.interrupted()) {
            return false;
        }
        if (watch.isPresent(comNumber)) {
            return true;
        }
        watch.awaitChange(seen, PortWatch::Clock::time_point::max());
    }
}

}  // namespace dm::cli
