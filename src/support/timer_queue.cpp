#include "support/timer_queue.hpp"

#include <algorithm>

namespace dm {

// Named, not anonymous: TimerQueue::State, which every source sees, holds
// pointers to it.
namespace timer_queue_detail {
struct Entry {
    std::shared_ptr<const std::function<void()>> fired;
    TimerQueue::Time due{};
    std::uint64_t armedAs = 0;  // the arming's number; orders equal due times
    bool armed = false;
};
}  // namespace timer_queue_detail

using timer_queue_detail::Entry;

struct TimerQueue::State {
    std::function<Time()> clock;
    std::vector<Entry*> entries;  // every live timer; a handful per pump
    std::uint64_t armings = 0;
    bool alive = true;
};

namespace {
class QueuedTimer final : public PumpTimer {
public:
    QueuedTimer(std::shared_ptr<TimerQueue::State> state, std::function<void()> fired)
        : state_(std::move(state)) {
        entry_.fired = std::make_shared<const std::function<void()>>(std::move(fired));
        state_->entries.push_back(&entry_);
    }
    ~QueuedTimer() override {
        auto& entries = state_->entries;
        entries.erase(std::remove(entries.begin(), entries.end(), &entry_), entries.end());
    }
    QueuedTimer(const QueuedTimer&) = delete;
    QueuedTimer& operator=(const QueuedTimer&) = delete;

    void start(std::chrono::nanoseconds after) override {
        entry_.due = state_->clock() + std::max(after, std::chrono::nanoseconds::zero());
        entry_.armedAs = ++state_->armings;
        entry_.armed = state_->alive;
    }
    void stop() override { entry_.armed = false; }
    bool armed() const override { return entry_.armed; }

private:
    std::shared_ptr<TimerQueue::State> state_;
    Entry entry_;
};

bool earlier(const Entry* a, const Entry* b) {
    return a->due != b->due ? a->due < b->due : a->armedAs < b->armedAs;
}
}  // namespace

TimerQueue::TimerQueue(std::function<Time()> clock) : state_(std::make_shared<State>()) {
    state_->clock = std::move(clock);
}

TimerQueue::~TimerQueue() {
    state_->alive = false;
    for (Entry* entry : state_->entries) {
        entry->armed = false;
    }
}

std::unique_ptr<PumpTimer> TimerQueue::makeTimer(std::function<void()> fired) {
    return std::make_unique<QueuedTimer>(state_, std::move(fired));
}

std::optional<TimerQueue::Time> TimerQueue::nextDue() const {
    const Entry* first = nullptr;
    for (const Entry* entry : state_->entries) {
        if (entry->armed && (first == nullptr || earlier(entry, first))) {
            first = entry;
        }
    }
    return first != nullptr ? std::optional<Time>(first->due) : std::nullopt;
}

bool TimerQueue::runDue(Time now) {
    const std::uint64_t armedBefore = state_->armings;
    bool anyFired = false;
    for (;;) {
        // Looked up afresh after every callback, which may have changed any timer.
        Entry* next = nullptr;
        for (Entry* entry : state_->entries) {
            if (entry->armed && entry->due <= now && entry->armedAs <= armedBefore &&
                (next == nullptr || earlier(entry, next))) {
                next = entry;
            }
        }
        if (next == nullptr) {
            return anyFired;
        }
        next->armed = false;
        // Held here, so that a callback that destroys its own timer runs on.
        const auto fired = next->fired;
        anyFired = true;
        (*fired)();
    }
}

}  // namespace dm
