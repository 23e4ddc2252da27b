#include "platform/qt_event_pump.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

namespace dm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::int64_t dueIn(milliseconds wait) { return -wait.count() * 10'000; }

TEST(QtEventPump, DueTimeOfZeroOrMoreReturnsAtOnce) {
    QtEventPump pump;
    bool ran = false;
    pump.post([&] { ran = true; });
    const auto start = Clock::now();
    pump.pumpUntilDue(0);
    pump.pumpUntilDue(2'000'000);
    EXPECT_LT(Clock::now() - start, milliseconds(100));
    EXPECT_FALSE(ran) << "an immediate return dispatches nothing";
    pump.pumpUntilDue(dueIn(milliseconds(1)));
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
    pump.pumpUntilDue(dueIn(milliseconds(200)));
    const auto waited = Clock::now() - start;
    poster.join();
    EXPECT_GE(waited, milliseconds(200));
    EXPECT_LT(waited, milliseconds(400));
    EXPECT_EQ(ranOnWindowThread, 10);
}

TEST(QtEventPump, DispatchesTimersDuringTheWait) {
    QtEventPump pump;
    Clock::time_point fired{};
    QTimer::singleShot(20, [&] { fired = Clock::now(); });
    const auto start = Clock::now();
    pump.pumpUntilDue(dueIn(milliseconds(100)));
    ASSERT_NE(fired, Clock::time_point{});
    EXPECT_LT(fired - start, milliseconds(90)) << "handled while waiting, not after";
}

TEST(QtEventPump, NestedWaitInsideAHandlerDoesNotStrandTheOuterOne) {
    QtEventPump pump;
    Clock::duration inner{};
    pump.post([&] {
        const auto start = Clock::now();
        pump.pumpUntilDue(dueIn(milliseconds(120)));
        inner = Clock::now() - start;
    });
    const auto start = Clock::now();
    pump.pumpUntilDue(dueIn(milliseconds(30)));
    const auto outer = Clock::now() - start;
    EXPECT_GE(inner, milliseconds(120));
    EXPECT_GE(outer, milliseconds(120));
    EXPECT_LT(outer, milliseconds(400));
}

TEST(QtEventPump, QuitDuringTheWaitIsLeftForTheMainLoop) {
    QtEventPump pump;
    Clock::duration waited{};
    QTimer::singleShot(0, [&] {
        pump.post([] { QCoreApplication::quit(); });
        const auto start = Clock::now();
        pump.pumpUntilDue(dueIn(milliseconds(150)));
        waited = Clock::now() - start;
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the main loop saw the quit";
    EXPECT_GE(waited, milliseconds(150)) << "the quit did not cut the wait short";
}

}  // namespace
}  // namespace dm
