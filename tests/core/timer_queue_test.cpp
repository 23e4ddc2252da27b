/*
 * Drives the timer queue with a clock that moves only when a test sets it, so due times are exact
 * and nothing waits. Timers made by the fixture add their names to one list when they fire, and
 * that list shows both which fired and in what order. A timer's start counts from the clock, while
 * runDue goes by the time it is given.
 */
#include "support/timer_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Time = dm::TimerQueue::Time;

class TimerQueueTest : public ::testing::Test {
protected:
    // The name is captured by value, because the callback outlives this call.
    std::unique_ptr<dm::PumpTimer> timer(const std::string& name) {
        return queue.makeTimer([this, name] { fired.push_back(name); });
    }

    Time now{0};
    dm::TimerQueue queue{[this] { return now; }};
    std::vector<std::string> fired;
};

TEST_F(TimerQueueTest, FiresWhatIsDueEarliestFirstAndInArmingOrderAtEqualTimes) {
    auto late = timer("late");
    auto early = timer("early");
    auto same = timer("same");
    late->start(30ms);
    early->start(10ms);
    same->start(10ms);
    EXPECT_EQ(queue.nextDue(), Time(10ms));
    // The clock still stands at 0 here; the argument alone decides what is due.
    EXPECT_FALSE(queue.runDue(9ms));
    EXPECT_TRUE(queue.runDue(10ms));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "same"}));
    EXPECT_FALSE(early->armed());
    EXPECT_TRUE(late->armed());
    EXPECT_EQ(queue.nextDue(), Time(30ms));
}

TEST_F(TimerQueueTest, ARestartForgetsTheEarlierDueTimeAndAStopDisarms) {
    auto restarted = timer("restarted");
    auto stopped = timer("stopped");
    restarted->start(10ms);
    stopped->start(10ms);
    // The restart counts from this moment: 5 ms plus 10 ms makes 15 ms, and the run at 10 ms must
    // find nothing.
    now = 5ms;
    restarted->start(10ms);  // now due at 15 ms
    stopped->stop();
    stopped->stop();  // harmless
    EXPECT_FALSE(queue.runDue(10ms));
    EXPECT_EQ(queue.nextDue(), Time(15ms));
    EXPECT_TRUE(queue.runDue(15ms));
    EXPECT_EQ(fired, std::vector<std::string>{"restarted"});
    EXPECT_FALSE(queue.nextDue());
}

TEST_F(TimerQueueTest, ACallbackMayStartStopOrDestroyAnyTimer) {
    std::unique_ptr<dm::PumpTimer> other = timer("other");
    std::unique_ptr<dm::PumpTimer> self;
    int selfFired = 0;
    self = queue.makeTimer([&] {
        ++selfFired;
        other->stop();     // due at the same time, and never fires
        self->start(0ms);  // re-armed at once: fires from the next run only
    });
    self->start(10ms);
    other->start(10ms);
    // The clock has to move before the run, since the callback's start(0ms) counts from it. The
    // timer is then due at 10 ms again, the very time of this run, and still fires just once.
    now = 10ms;
    EXPECT_TRUE(queue.runDue(now));
    EXPECT_EQ(selfFired, 1);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(self->armed());

    // The outer pointer stays alive while the callback empties the inner one, so the test can look
    // at the inner one afterwards.
    auto doomed = std::make_unique<std::unique_ptr<dm::PumpTimer>>();
    *doomed = queue.makeTimer([&] { doomed->reset(); });  // destroys itself
    (*doomed)->start(0ms);
    // Still armed from the run above; left so, it would fire again, re-arm itself and keep nextDue
    // from being empty.
    self->stop();
    EXPECT_TRUE(queue.runDue(now));
    EXPECT_EQ(*doomed, nullptr);
    EXPECT_FALSE(queue.nextDue());
}

TEST_F(TimerQueueTest, ATimerThatOutlivesItsQueueNeverFires) {
    std::unique_ptr<dm::PumpTimer> survivor;
    {
        dm::TimerQueue shortLived([this] { return now; });
        survivor = shortLived.makeTimer([this] { fired.emplace_back("survivor"); });
        survivor->start(1ms);
    }
    EXPECT_FALSE(survivor->armed());
    // With the queue gone, a start must leave the timer disarmed, and destroying it must still
    // work.
    survivor->start(1ms);
    EXPECT_FALSE(survivor->armed());
    survivor.reset();
    EXPECT_TRUE(fired.empty());
}

}  // namespace
