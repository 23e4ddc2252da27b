/*
 * Tests the pumping delay in two layers. The plain tests check the arithmetic that turns an amount
 * and a unit into a due time in 100 ns steps, where negative means relative to now. The fixture
 * tests then run real delays on an in-memory window, checking elapsed time, the due times it
 * recorded, and what happens to events and quit requests during a wait.
 */
#include "support/pumping_delay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "in_memory_window.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PumpingDelay, UnitTable) {
    struct Case {
        std::int64_t unit;
        std::int64_t milliseconds;
    };
    // Codes 0 to 3 select milliseconds, seconds, minutes and hours; any other value tried here,
    // even a negative one, is itself the number of milliseconds.
    const Case cases[] = {{0, 1}, {1, 1000}, {2, 60000}, {3, 3600000},
                          {4, 4}, {5, 5},    {-7, -7},   {86400000, 86400000}};
    for (const Case& c : cases) {
        EXPECT_EQ(dm::millisecondsPerUnit(c.unit), c.milliseconds) << c.unit;
    }
}

TEST(PumpingDelay, DueTimeArithmetic) {
    struct Case {
        std::int32_t amount;
        std::int64_t unit;
        std::int64_t due;
    };
    constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
    // The due time is amount times milliseconds per unit times -10000: 3 of unit 5 is 15 ms,
    // giving -150000. The largest amount in hours would be about -7.7e19, below the 64-bit
    // minimum, so it is clamped.
    const Case cases[] = {
        {200, 0, -2000000},
        {20, 0, -200000},
        {0, 0, 0},
        {-5, 0, 50000},  // positive: an absolute time long past
        {3, 5, -150000},
        {2, 1, -20000000},
        {1, 2, -600000000},
        {1, 3, -36000000000},
        {std::numeric_limits<std::int32_t>::max(), 1, -21474836470000000},
        {std::numeric_limits<std::int32_t>::max(), 3, int64Min},
        // Beyond the 64-bit range the due time saturates.
        {std::numeric_limits<std::int32_t>::max(), int64Max, int64Min},
        {std::numeric_limits<std::int32_t>::min(), int64Max, int64Max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm::dueTime100ns(c.amount, c.unit), c.due) << c.amount << " x " << c.unit;
    }
}

class PumpingDelayWindow : public ::testing::Test {
protected:
    PumpingDelayWindow() { window.create(); }

    std::chrono::nanoseconds timed(std::int32_t amount, std::int64_t unit = 0) {
        const auto start = Clock::now();
        dm::delayPumping(window, amount, unit);
        return Clock::now() - start;
    }

    dm::testkit::InMemoryWindow window;
};

TEST_F(PumpingDelayWindow, ZeroOrNegativeAmountReturnsAtOnce) {
    // An event already due is not dispatched: the wait ends before it looks.
    bool ran = false;
    window.post([&] { ran = true; });
    dm::delayPumping(window, 0);
    dm::delayPumping(window, -3);
    EXPECT_FALSE(ran);
    // Both calls still reach the pump: -3 ms becomes +30000, a time already past, so it ends at
    // once like 0.
    EXPECT_EQ(window.pumpDueTimes(), (std::vector<std::int64_t>{0, 30000}));
}

TEST_F(PumpingDelayWindow, UnitCodeFiveWaitsFiveMillisecondsPerUnit) {
    // Only a lower bound is checked, because a loaded machine can lengthen the wait.
    EXPECT_GE(timed(3, 5), 15ms);
    EXPECT_EQ(window.pumpDueTimes().back(), -150000);
}

TEST_F(PumpingDelayWindow, AnEventDuringTheWaitRunsInsideIt) {
    bool ranInside = false;
    window.schedule(5ms, [&] { ranInside = true; });
    // The event falls due after 5 ms, yet running it must not cut the 20 ms short.
    EXPECT_GE(timed(20), 20ms);
    EXPECT_TRUE(ranInside);
}

TEST_F(PumpingDelayWindow, AQuitRequestIsLeftForTheMessageLoop) {
    window.schedule(5ms, [&] { window.requestQuit(); });
    EXPECT_GE(timed(20), 20ms);  // the wait still runs to its end
    EXPECT_TRUE(window.quitRequested());
    EXPECT_EQ(window.runMessageLoop(), 0);  // returns at once: the request is still there
}

}  // namespace
