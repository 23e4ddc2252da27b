// The waitable-timer wait and the posted calls of the Win32 event pump, and
// the performance counter.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/pumping_delay.hpp"
#include "win32_event_pump.hpp"
#include "win32_performance_counter.hpp"

namespace dm::win32 {
namespace {

class Win32EventPumpTest : public ::testing::Test {
protected:
    // Milliseconds that `wait` took, on the performance counter.
    template <typename Wait>
    double millisecondsOf(Wait wait) {
        const std::int64_t start = counter.now();
        wait();
        return static_cast<double>(counter.now() - start) * 1000.0 /
               static_cast<double>(counter.frequency());
    }

    Win32EventPump pump;
    Win32PerformanceCounter counter;
};

TEST_F(Win32EventPumpTest, WaitsAtLeastTheRelativeDueTime) {
    EXPECT_GE(millisecondsOf([&] { delayPumping(pump, 20); }), 19.0);
    EXPECT_GE(millisecondsOf([&] { delayPumping(pump, 3, 5); }), 14.0);  // unit of 5 ms
}

TEST_F(Win32EventPumpTest, ZeroOrPositiveDueTimesAreAlreadyPast) {
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDue(0); }), 1000.0);
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDue(123456); }), 1000.0);
    EXPECT_LT(millisecondsOf([&] { delayPumping(pump, -5); }), 1000.0);
}

TEST_F(Win32EventPumpTest, CallsPostedFromOtherThreadsRunInOrderInsideTheWait) {
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 500; ++i) {
            pump.post([&ran, i] { ran.push_back(i); });
        }
    });
    poster.join();
    delayPumping(pump, 20);
    ASSERT_EQ(ran.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(Win32EventPumpTest, AQuitRequestIsLeftForTheMainLoopAndTheWaitRunsToItsEnd) {
    pump.post([] { PostQuitMessage(7); });
    bool laterRan = false;
    const double waited = millisecondsOf([&] {
        pump.post([&] { laterRan = true; });
        delayPumping(pump, 50);
    });
    EXPECT_GE(waited, 49.0);
    EXPECT_TRUE(laterRan);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
}

// A minute's due time: only the posted call that makes the condition true
// can end the wait soon; a later call stays queued.
TEST_F(Win32EventPumpTest, AWaitUntilAConditionEndsInTheCallThatMakesItTrue) {
    bool framed = false;
    // The watcher posts once a call run by the wait itself says it is under way.
    std::promise<void> waiting;
    std::thread watcher([&] {
        waiting.get_future().wait();
        pump.post([&] { framed = true; });
    });
    pump.post([&] { waiting.set_value(); });
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDueOr(-600'000'000, [&] { return framed; }); }),
              30'000.0);
    watcher.join();
    EXPECT_TRUE(framed);
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDueOr(-600'000'000, [] { return true; }); }),
              30'000.0);
    EXPECT_GE(millisecondsOf([&] { pump.pumpUntilDueOr(-200'000, [] { return false; }); }), 19.0);
}

TEST_F(Win32EventPumpTest, NestedWaitsInsideAPostedCallEndInOrder) {
    std::vector<int> order;
    pump.post([&] {
        delayPumping(pump, 10);
        order.push_back(1);
    });
    delayPumping(pump, 40);
    order.push_back(2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Where the waitable timer cannot be made or armed, the wait still lasts its
// time on a deadline and keeps dispatching.
class Win32EventPumpWithoutTimerTest : public ::testing::TestWithParam<Win32EventPump::TimerMaker> {
};

HANDLE noTimer() { return nullptr; }
// A handle of the wrong kind: the timer is made, but arming it fails.
HANDLE eventForTimer() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

TEST_P(Win32EventPumpWithoutTimerTest, WaitsOnADeadlineDispatchingAndLeavesAQuitQueued) {
    Win32EventPump pump(GetParam());
    Win32PerformanceCounter counter;
    const auto millisecondsOf = [&](auto wait) {
        const std::int64_t start = counter.now();
        wait();
        return static_cast<double>(counter.now() - start) * 1000.0 /
               static_cast<double>(counter.frequency());
    };
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDue(0); }), 1000.0);
    EXPECT_LT(millisecondsOf([&] { delayPumping(pump, -5); }), 1000.0);
    EXPECT_GE(millisecondsOf([&] { delayPumping(pump, 20); }), 19.0);
    bool done = false;
    pump.post([&] { done = true; });
    EXPECT_LT(millisecondsOf([&] { pump.pumpUntilDueOr(-600'000'000, [&] { return done; }); }),
              30'000.0);

    bool postedRan = false;
    pump.post([] { PostQuitMessage(3); });
    pump.post([&] { postedRan = true; });
    EXPECT_GE(millisecondsOf([&] { delayPumping(pump, 60); }), 59.0);
    EXPECT_TRUE(postedRan);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

INSTANTIATE_TEST_SUITE_P(FailingTimers, Win32EventPumpWithoutTimerTest,
                         ::testing::Values(&noTimer, &eventForTimer), [](const auto& info) {
                             return std::string(info.param == &noTimer ? "NoTimer"
                                                                       : "EventForTimer");
                         });

TEST(Win32PerformanceCounterTest, CountsForwardAtItsFrequency) {
    Win32PerformanceCounter counter;
    EXPECT_GT(counter.frequency(), 1000);
    const std::int64_t first = counter.now();
    Sleep(5);
    EXPECT_GT(counter.now(), first);
}

}  // namespace
}  // namespace dm::win32
