#include "platform/qt_event_pump.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <thread>

namespace dm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Only catches a wait that hangs: how long beyond its time a wait takes is
// the machine's scheduling, not the pump's behaviour.
constexpr auto hangGuard = std::chrono::seconds(5);

// A wait too long for the clock still waits (until the latest time the clock
// can name) rather than wrapping round to no wait at all. The wait is ended
// from inside by leaving the test's own child process.
TEST(QtEventPumpDeathTest, HugeWaitsWaitAndStillDispatch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using std::chrono::nanoseconds;
    const nanoseconds beyondATimersInterval =
        milliseconds(std::int64_t{std::numeric_limits<int>::max()} + 1000);
    for (const nanoseconds wait :
         {nanoseconds::max(), nanoseconds::max() / 100, beyondATimersInterval}) {
        EXPECT_EXIT(
            {
                QtEventPump pump;
                QTimer::singleShot(50, [] { std::_Exit(0); });
                pump.pumpFor(wait);
                std::_Exit(1);
            },
            testing::ExitedWithCode(0), "")
            << wait.count();
    }
}

TEST(QtEventPump, ZeroOrNegativeReturnsAtOnce) {
    QtEventPump pump;
    bool ran = false;
    pump.post([&] { ran = true; });
    const auto start = Clock::now();
    pump.pumpFor(milliseconds(0));
    pump.pumpFor(milliseconds(-200));
    EXPECT_LT(Clock::now() - start, hangGuard);
    EXPECT_FALSE(ran) << "an immediate return dispatches nothing";
    pump.pumpFor(milliseconds(1));
    EXPECT_TRUE(ran);
}

TEST(QtEventPump, WaitsItsTimeAndRunsCallsPostedFromOtherThreads) {
    QtEventPump pump;
    std::atomic<int> posted{0};
    int ranOnWindowThread = 0;
    const auto windowThread = std::this_thread::get_id();
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) {
            pump.post([&] { ranOnWindowThread += std::this_thread::get_id() == windowThread; });
            ++posted;
        }
    });
    const auto start = Clock::now();
    pump.pumpFor((milliseconds(200)));
    const auto waited = Clock::now() - start;
    poster.join();
    EXPECT_GE(waited, milliseconds(200));
    EXPECT_LT(waited, hangGuard);
    EXPECT_EQ(ranOnWindowThread, 10);
}

// The wait is a minute: only the event that makes the condition true can
// end the wait within the guard.
TEST(QtEventPump, AWaitUntilAConditionEndsInTheEventThatMakesItTrue) {
    QtEventPump pump;
    bool framed = false;
    int laterEvents = 0;
    // The watcher posts once a call run by the wait itself says it is under way.
    std::promise<void> waiting;
    std::thread watcher([&] {
        waiting.get_future().wait();
        pump.post([&] { framed = true; });
        pump.post([&] { ++laterEvents; });
    });
    pump.post([&] { waiting.set_value(); });
    const auto start = Clock::now();
    pump.pumpFor((milliseconds(60'000)), [&] { return framed; });
    EXPECT_LT(Clock::now() - start, hangGuard);
    watcher.join();
    EXPECT_TRUE(framed);

    // Already true: nothing is dispatched and nothing waited for.
    pump.pumpFor((milliseconds(60'000)), [] { return true; });
    EXPECT_LT(Clock::now() - start, hangGuard);
    // Never true: the whole time.
    const auto before = Clock::now();
    pump.pumpFor((milliseconds(50)), [] { return false; });
    EXPECT_GE(Clock::now() - before, milliseconds(50));
    EXPECT_EQ(laterEvents, 1);
}

TEST(QtEventPump, DispatchesTimersDuringTheWait) {
    QtEventPump pump;
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    pump.pumpFor((milliseconds(100)));
    // Nothing dispatches events between the return and this read.
    EXPECT_TRUE(fired) << "handled while waiting, not after";
}

TEST(QtEventPump, NestedWaitInsideAHandlerDoesNotStrandTheOuterOne) {
    QtEventPump pump;
    Clock::duration inner{};
    pump.post([&] {
        const auto start = Clock::now();
        pump.pumpFor((milliseconds(120)));
        inner = Clock::now() - start;
    });
    const auto start = Clock::now();
    pump.pumpFor((milliseconds(30)));
    const auto outer = Clock::now() - start;
    EXPECT_GE(inner, milliseconds(120));
    EXPECT_GE(outer, milliseconds(120));
    EXPECT_LT(outer, hangGuard);
}

TEST(QtEventPump, QuitDuringTheWaitIsLeftForTheMainLoop) {
    QtEventPump pump;
    Clock::duration waited{};
    QTimer::singleShot(0, [&] {
        pump.post([] { QCoreApplication::quit(); });
        const auto start = Clock::now();
        pump.pumpFor((milliseconds(150)));
        waited = Clock::now() - start;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the main loop saw the quit";
    EXPECT_GE(waited, milliseconds(150)) << "the quit did not cut the wait short";
}

// The silence timer of a reply: restarted by every byte, it fires once, from
// the wait's own event processing, no earlier than asked.
TEST(QtEventPump, ATimerFiresOnceAfterItsLastRestartAndAStoppedOneNever) {
    QtEventPump pump;
    int fired = 0;
    Clock::time_point firedAt;
    const auto timer = pump.makeTimer([&] {
        ++fired;
        firedAt = Clock::now();
    });
    const auto stopped = pump.makeTimer([&] { fired += 100; });
    stopped->start(milliseconds(10));
    stopped->stop();
    EXPECT_FALSE(stopped->armed());
    timer->start(milliseconds(30));
    pump.pumpFor(milliseconds(10));
    const auto restartedAt = Clock::now();
    timer->start(milliseconds(30));  // the earlier due time is forgotten
    EXPECT_TRUE(timer->armed());
    pump.pumpFor(hangGuard, [&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_GE(firedAt - restartedAt, milliseconds(30));
    EXPECT_FALSE(timer->armed());
    pump.pumpFor(milliseconds(50));
    EXPECT_EQ(fired, 1);

    timer->start(milliseconds(0));  // due at once, but never inside start
    EXPECT_EQ(fired, 1);
    pump.pumpFor(hangGuard, [&] { return fired > 1; });
    EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace dm
