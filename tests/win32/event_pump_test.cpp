// The Win32 event pump's waits, posted calls, timers and watched events, and
// the performance counter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "win32_event_pump.hpp"
#include "win32_performance_counter.hpp"

namespace dm::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Milliseconds that `wait` took.
template <typename Wait>
double millisecondsOf(Wait wait) {
    const auto start = Clock::now();
    wait();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Win32EventPumpTest : public ::testing::Test {
protected:
    Win32EventPump pump;
};

TEST_F(Win32EventPumpTest, WaitsItsDurationAndNoneWhenZeroNegativeOrAlreadyDone) {
    EXPECT_GE(millisecondsOf([&] { pump.pumpFor(20ms); }), 20.0);
    EXPECT_GE(millisecondsOf([&] { pump.pumpFor(15ms, [] { return false; }); }), 15.0);
    bool ran = false;
    pump.post([&] { ran = true; });
    EXPECT_LT(millisecondsOf([&] { pump.pumpFor(0ms); }), 1000.0);
    EXPECT_LT(millisecondsOf([&] { pump.pumpFor(-5ms); }), 1000.0);
    EXPECT_LT(millisecondsOf([&] { pump.pumpFor(1min, [] { return true; }); }), 1000.0);
    EXPECT_FALSE(ran);  // nothing is dispatched by a wait that does not wait
    pump.pumpFor(1ms);
    EXPECT_TRUE(ran);
}

TEST_F(Win32EventPumpTest, CallsPostedFromOtherThreadsRunInOrderInsideTheWait) {
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 500; ++i) {
            pump.post([&ran, i] { ran.push_back(i); });
        }
    });
    poster.join();
    pump.pumpFor(1min, [&] { return ran.size() == 500; });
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
        pump.pumpFor(50ms);
    });
    EXPECT_GE(waited, 50.0);
    EXPECT_TRUE(laterRan);
    MSG message;
    EXPECT_FALSE(pump.nextMessage(message));
    EXPECT_EQ(message.wParam, 7u);
}

// Only the posted call that makes the condition true can end a minute's
// wait soon.
TEST_F(Win32EventPumpTest, AWaitUntilAConditionEndsInTheCallThatMakesItTrue) {
    bool framed = false;
    // The watcher posts once a call run by the wait itself says it is under way.
    std::promise<void> waiting;
    std::thread watcher([&] {
        waiting.get_future().wait();
        pump.post([&] { framed = true; });
    });
    pump.post([&] { waiting.set_value(); });
    EXPECT_LT(millisecondsOf([&] { pump.pumpFor(1min, [&] { return framed; }); }), 30'000.0);
    watcher.join();
    EXPECT_TRUE(framed);
}

TEST_F(Win32EventPumpTest, NestedWaitsInsideAPostedCallEndInOrder) {
    std::vector<int> order;
    pump.post([&] {
        pump.pumpFor(10ms);
        order.push_back(1);
    });
    pump.pumpFor(40ms);
    order.push_back(2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The wait ends for the timer, not at the next poll of a caller: a long wait
// until the timer has fired lasts the timer's time.
TEST_F(Win32EventPumpTest, ATimerFiresOnceFromTheWaitNoEarlierThanItsDueTime) {
    int fired = 0;
    const auto timer = pump.makeTimer([&] { ++fired; });
    const auto started = Clock::now();
    Clock::time_point firedAt{};
    const auto firing = pump.makeTimer([&] { firedAt = Clock::now(); });
    firing->start(30ms);
    timer->start(30ms);
    EXPECT_TRUE(timer->armed());
    pump.pumpFor(1min, [&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->armed());
    EXPECT_GE(firedAt - started, 30ms);
    EXPECT_LT(firedAt - started, 30s);
    pump.pumpFor(40ms);
    EXPECT_EQ(fired, 1);  // one shot
}

TEST_F(Win32EventPumpTest, ARestartForgetsTheEarlierDueTimeAndAStopDisarms) {
    std::vector<char> fired;
    const auto restarted = pump.makeTimer([&] { fired.push_back('r'); });
    const auto stopped = pump.makeTimer([&] { fired.push_back('s'); });
    const auto marker = pump.makeTimer([&] { fired.push_back('m'); });
    restarted->start(10ms);
    stopped->start(10ms);
    marker->start(40ms);
    restarted->start(80ms);
    stopped->stop();
    stopped->stop();  // harmless twice
    EXPECT_FALSE(stopped->armed());
    pump.pumpFor(1min, [&] { return fired.size() == 2; });
    EXPECT_EQ(fired, (std::vector<char>{'m', 'r'}));
}

TEST_F(Win32EventPumpTest, ATimerDueAtOnceFiresFromTheNextEventProcessingNotInsideStart) {
    bool fired = false;
    const auto timer = pump.makeTimer([&] { fired = true; });
    timer->start(0ms);
    EXPECT_FALSE(fired);
    timer->start(-1s);
    EXPECT_FALSE(fired);
    pump.pumpFor(1min, [&] { return fired; });
    EXPECT_TRUE(fired);
    // Once the pump has gone, a timer left over neither fires nor fails.
    const auto leftOver = [] {
        Win32EventPump gone;
        return gone.makeTimer([] { FAIL() << "fired after its pump"; });
    }();
    leftOver->start(0ms);
    leftOver->stop();
}

// The main loop's wait serves timers and watched events, and hands over the
// thread's messages one by one until the quit.
TEST_F(Win32EventPumpTest, TheMainLoopsWaitServesTimersAndWatchesUntilTheQuit) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::vector<char> served;
    const auto watch = pump.watch(event, [&] {
        served.push_back('w');
        PostQuitMessage(4);
    });
    ASSERT_TRUE(watch);
    const auto timer = pump.makeTimer([&] {
        served.push_back('t');
        SetEvent(event);
    });
    timer->start(20ms);
    PostMessageW(nullptr, WM_USER, 0, 0);
    MSG message;
    bool sawOwnMessage = false;
    while (pump.nextMessage(message)) {
        sawOwnMessage = sawOwnMessage || message.message == WM_USER;
        DispatchMessageW(&message);  // the hidden window's, when the pool's wait came first
    }
    EXPECT_TRUE(sawOwnMessage);
    EXPECT_EQ(message.wParam, 4u);
    ASSERT_GE(served.size(), 2u);
    EXPECT_EQ(served[0], 't');
    EXPECT_EQ(served[1], 'w');
    CloseHandle(event);
}

// A loop that is not the pump's, as a message box runs: GetMessage and
// DispatchMessage until `until` holds, or ten seconds have passed.
bool inAForeignModalLoop(const std::function<bool()>& until) {
    const UINT_PTR giveUp = SetTimer(nullptr, 0, 10'000, nullptr);
    MSG message;
    bool held = until();
    while (!held && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == giveUp) {
            break;
        }
        DispatchMessageW(&message);
        held = until();
    }
    KillTimer(nullptr, giveUp);
    return held;
}

TEST_F(Win32EventPumpTest, AModalLoopOfAnotherServesTimersWatchesAndPostedCalls) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    std::atomic<DWORD> servedOn = 0;
    const auto watch = pump.watch(event, [&] { servedOn = GetCurrentThreadId(); });
    ASSERT_TRUE(watch);
    bool timerFired = false;
    const auto timer = pump.makeTimer([&] { timerFired = true; });
    timer->start(30ms);
    bool posted = false;
    std::thread other([&] {
        SetEvent(event);
        pump.post([&] { posted = true; });
    });
    EXPECT_TRUE(inAForeignModalLoop([&] { return timerFired && posted && servedOn != 0; }));
    other.join();
    EXPECT_EQ(servedOn, GetCurrentThreadId());
    CloseHandle(event);
}

// A watch signalled while the thread was elsewhere is posted through the
// hidden window; once the watch has ended, that post calls nobody.
TEST_F(Win32EventPumpTest, AnEndedWatchIsNoLongerCalledNotEvenByWhatItHadPosted) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    int calls = 0;
    auto watch = pump.watch(event, [&] { ++calls; });
    ASSERT_TRUE(watch);
    SetEvent(event);
    pump.pumpFor(1min, [&] { return calls > 0; });
    ASSERT_GE(calls, 1);
    calls = 0;
    SetEvent(event);
    // The pool's wait has posted: its message is queued (nothing else posts).
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10'000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    watch.reset();
    pump.pumpFor(30ms);
    SetEvent(event);
    pump.pumpFor(30ms);
    EXPECT_EQ(calls, 0);
    CloseHandle(event);
}

TEST(Win32PerformanceCounterTest, CountsForwardAtItsFrequency) {
    Win32PerformanceCounter counter;
    EXPECT_GT(counter.frequency(), 1000);
    const std::int64_t first = counter.now();
    Sleep(5);
    EXPECT_GT(counter.now(), first);
}

}  // namespace
}  // namespace dm::win32
