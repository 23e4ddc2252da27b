#include "link/reply_assembler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "in_memory_window.hpp"
#include "window/receive_box_sink.hpp"

namespace {

using namespace std::chrono_literals;
using dm::Control;
using dm::Text;
using Clock = std::chrono::steady_clock;

constexpr Control receiveBox = Control::接收数据文本框;
// Far beyond the 80 ms of a reply, for a loaded machine.
constexpr auto replyLimit = 3000ms;

// The window's pump, counting the wake-ups the assembler posts: a posted
// wake-up means the watcher has taken its reply and waits in the hand-over.
class CountingPump final : public dm::EventPump {
public:
    explicit CountingPump(dm::EventPump& inner) : inner_(inner) {}
    void pumpUntilDue(std::int64_t dueTime100ns) override { inner_.pumpUntilDue(dueTime100ns); }
    void post(std::function<void()> call) override {
        ++posts_;
        inner_.post(std::move(call));
    }
    int posts() const { return posts_.load(); }

private:
    dm::EventPump& inner_;
    std::atomic<int> posts_{0};
};

Text burstOf(std::size_t length) {
    Text bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>('!' + i % 90));
    }
    return bytes;
}

// A performance counter that stands still until the test lets it move. Each
// reading waits for the test's leave and then finds the counter one tick of
// 4 ms further on, so a tick's busy wait takes exactly two readings: its start
// and the one that finds the tick over. The test thus decides how many ticks
// the watcher sees and where among them a byte falls, whatever the machine's
// load; a watcher held at a reading costs no processor time.
class CounterMovedByTheTest final : public dm::PerformanceCounter {
public:
    static constexpr std::int64_t countsPerSecond = 1'000'000;
    static constexpr std::int64_t countsPerTick =
        countsPerSecond * dm::ReplyAssembler::tickMicroseconds / 1'000'000;

    std::int64_t frequency() const override { return countsPerSecond; }

    std::int64_t now() const override {
        std::unique_lock<std::mutex> lock(lock_);
        ++waitingReaders_;
        if (allowedReadings_ == 0 && !runningFree_ && onReaderHeld_) {
            onReaderHeld_();
        }
        changed_.wait(lock, [this] { return allowedReadings_ > 0 || runningFree_; });
        --waitingReaders_;
        if (!runningFree_) {
            --allowedReadings_;
        }
        value_ += countsPerTick;
        changed_.notify_all();
        return value_;
    }

    // Called, on the reading thread, whenever a reader comes to be held.
    void setOnReaderHeld(std::function<void()> call) {
        const std::lock_guard<std::mutex> held(lock_);
        onReaderHeld_ = std::move(call);
    }

    void allowReadings(int readings) {
        const std::lock_guard<std::mutex> held(lock_);
        allowedReadings_ += readings;
        changed_.notify_all();
    }

    // The watcher has used every reading allowed and waits at the next one.
    bool readerHeld() const {
        const std::lock_guard<std::mutex> held(lock_);
        return allowedReadings_ == 0 && waitingReaders_ > 0;
    }

    bool allReadingsUsed() const {
        const std::lock_guard<std::mutex> held(lock_);
        return allowedReadings_ == 0;
    }

    // From now on every reading goes through at once: for the teardown.
    void runFree() {
        const std::lock_guard<std::mutex> held(lock_);
        runningFree_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable std::int64_t value_ = 0;
    mutable int waitingReaders_ = 0;
    mutable int allowedReadings_ = 0;
    std::function<void()> onReaderHeld_;
    bool runningFree_ = false;
};

template <class Counter>
class AssemblerFixture : public ::testing::Test {
protected:
    struct Publication {
        Text text;
        Clock::time_point at;
        bool flagAlreadyRaised;
    };

    AssemblerFixture() {
        window.setEventHandler([this](dm::WindowEvent event, std::optional<Control> control) {
            if (event == dm::WindowEvent::textChanged && control == receiveBox) {
                publications.push_back(
                    {window.getText(receiveBox), Clock::now(), assembler.replyArrived()});
            }
        });
        window.create();
        assembler.setSilenceLimit(20);
    }

    ~AssemblerFixture() override {
        if constexpr (std::is_same_v<Counter, CounterMovedByTheTest>) {
            counter.runFree();  // a held watcher must reach its stop check
        }
        assembler.stopWatcher();
        EXPECT_EQ(window.offThreadCalls(), 0) << "the watcher touched the window itself";
    }

    // Window thread: the bytes arrive one after another, as the port delivers
    // them; lastByteAt is taken just before the last of them is handed over,
    // so the silence after it is never overstated.
    void deliver(const Text& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i + 1 == bytes.size()) {
                lastByteAt = Clock::now();
            }
            assembler.onByteReceived(static_cast<std::uint8_t>(bytes[i]));
        }
    }

    void deliverAfter(std::chrono::milliseconds delay, Text bytes) {
        window.schedule(delay, [this, bytes = std::move(bytes)] { deliver(bytes); });
    }

    bool pumpUntilPublished(std::size_t count = 1) {
        return window.pumpUntil([&] { return publications.size() >= count; }, replyLimit) &&
               window.pumpUntil([&] { return assembler.replyArrived(); }, replyLimit);
    }

    // Without pumping: the watcher has taken the reply and now waits for the
    // window thread to show it.
    bool waitUntilWatcherHandsOver(int posts = 1) {
        const auto until = Clock::now() + replyLimit;
        while (pump.posts() < posts) {
            if (Clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    dm::testkit::InMemoryWindow window;
    CountingPump pump{window};
    Counter counter;
    std::vector<Publication> publications;
    Clock::time_point lastByteAt;
    dm::ReceiveBoxSink replySink{window};
    dm::ReplyAssembler assembler{replySink, pump, counter};
};

using ReplyAssemblerTest = AssemblerFixture<dm::SteadyPerformanceCounter>;

// The silence rule to the tick: the counter moves only when the test says.
class ReplyAssemblerTickTest : public AssemblerFixture<CounterMovedByTheTest> {
protected:
    // A held watcher wakes the window thread's pumping, which then sees it
    // at once. The wake-up is an empty event, not a hand-over: pump.posts()
    // counts only those.
    ReplyAssemblerTickTest() {
        counter.setOnReaderHeld([this] { window.post([] {}); });
    }

    // Delivers the bytes and waits until the watcher (a new one, or the one
    // counting) is held at its next reading.
    bool deliverAndHold(const Text& bytes) {
        deliver(bytes);
        return window.pumpUntil([this] { return counter.readerHeld(); }, replyLimit);
    }

    // Lets `readings` counter readings through; the window thread serves a
    // publication meanwhile. True once the watcher is held again, or has
    // published and ended.
    bool letReadingsThrough(int readings) {
        counter.allowReadings(readings);
        return window.pumpUntil(
            [this] {
                return counter.readerHeld() ||
                       (counter.allReadingsUsed() && assembler.replyArrived());
            },
            replyLimit);
    }

    // Lets `ticks` ticks of 4 ms pass, the watcher keeping pace with each.
    // Ticks that pass while no watcher is alive are seen by nobody.
    bool letTicksPass(int ticks) {
        for (int tick = 0; tick < ticks; ++tick) {
            if (counter.readerHeld() && !letReadingsThrough(2)) {
                return false;
            }
        }
        return true;
    }

    // The watcher has not gone to publish: nothing handed over, no flag.
    bool nothingPublished() const {
        return pump.posts() == 0 && publications.empty() && !assembler.replyArrived();
    }
};

// Whole ticks in a silence that the machine keeps exactly.
constexpr int ticksIn(std::chrono::milliseconds silence) {
    return static_cast<int>(silence /
                            std::chrono::microseconds(dm::ReplyAssembler::tickMicroseconds));
}

TEST_F(ReplyAssemblerTest, AnUnrequestedBurstOf250IsPublishedWhole) {
    deliverAfter(0ms, burstOf(250));
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(window.getText(receiveBox), burstOf(250));
    ASSERT_EQ(publications.size(), 1u);
    // The box holds the text before the flag is raised.
    EXPECT_FALSE(publications[0].flagAlreadyRaised);
}

TEST_F(ReplyAssemblerTest, ABurstOf300PublishesItsFirst250) {
    deliverAfter(0ms, burstOf(300));
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(window.getText(receiveBox), burstOf(250));
}

TEST_F(ReplyAssemblerTest, AZeroByteAddsNothingToTheText) {
    deliverAfter(0ms, Text("A\0B", 3));
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(window.getText(receiveBox), "AB");
}

TEST_F(ReplyAssemblerTest, GbkBytesStandWholeAgain) {
    deliverAfter(0ms, "\xB6\xC1\xC8\xA1");  // 读取, byte by byte
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(window.getText(receiveBox), "\xB6\xC1\xC8\xA1");
}

TEST_F(ReplyAssemblerTest, ReplyArrivedIsClearedByTheFirstByteUntilPublication) {
    assembler.setReplyArrived();
    // The watcher cannot publish yet, however slowly this thread runs.
    assembler.setSilenceLimit(1'000'000);
    window.schedule(0ms, [this] {
        assembler.onByteReceived('x');
        EXPECT_FALSE(assembler.replyArrived());
    });
    window.pumpFor(40ms);
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_TRUE(publications.empty());
    assembler.setSilenceLimit(20);  // read again at the watcher's next tick
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_FALSE(publications[0].flagAlreadyRaised);
    EXPECT_TRUE(assembler.replyArrived());
}

// On the real counter, only the bound that load cannot break is exact: the
// watcher counts at least 19 whole ticks after the last byte. Load only adds.
TEST_F(ReplyAssemblerTest, OnTheRealCounterAReplyComesAfterAtLeast76MillisecondsOfSilence) {
    deliverAfter(0ms, "+++@@@AAA=setting\r\n");
    ASSERT_TRUE(pumpUntilPublished());
    const auto silence = publications[0].at - lastByteAt;
    EXPECT_GE(silence, 76ms);
    EXPECT_LE(silence, 2000ms) << "far beyond 80 ms even for a loaded machine";
}

TEST_F(ReplyAssemblerTickTest, TwentySilentTicksEndAReplyAndEveryByteRestartsTheCount) {
    ASSERT_TRUE(deliverAndHold("+++@@@AAA="));
    ASSERT_TRUE(letTicksPass(19));
    EXPECT_TRUE(nothingPublished()) << "published after 19 ticks";

    // A byte while the 20th tick is under way: that tick is the first of 20
    // new ones, and the count starts over.
    ASSERT_TRUE(letReadingsThrough(1));  // the 20th tick's wait has begun
    ASSERT_TRUE(deliverAndHold("s"));
    ASSERT_TRUE(letReadingsThrough(1));  // the tick under way ends
    ASSERT_TRUE(letTicksPass(18));
    EXPECT_TRUE(nothingPublished()) << "the byte did not restart the count";

    ASSERT_TRUE(letTicksPass(1));
    ASSERT_TRUE(pumpUntilPublished());
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(publications[0].text, "+++@@@AAA=s");
    EXPECT_EQ(pump.posts(), 1);
}

TEST_F(ReplyAssemblerTickTest, TheSilenceLimitIsReadAtEveryTick) {
    ASSERT_TRUE(deliverAndHold("abc"));
    ASSERT_TRUE(letTicksPass(5));
    assembler.setSilenceLimit(6);
    EXPECT_TRUE(nothingPublished());
    ASSERT_TRUE(letTicksPass(1));
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(publications[0].text, "abc");
}

TEST_F(ReplyAssemblerTickTest, BurstsFiftyMillisecondsApartFormOneReply) {
    ASSERT_TRUE(deliverAndHold("+++@@@AAA="));
    ASSERT_TRUE(letTicksPass(ticksIn(50ms)));
    ASSERT_TRUE(deliverAndHold("9600,none\r\n"));
    ASSERT_TRUE(letTicksPass(20));
    ASSERT_TRUE(pumpUntilPublished());
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(publications[0].text, "+++@@@AAA=9600,none\r\n");
}

TEST_F(ReplyAssemblerTickTest, BurstsAHundredMillisecondsApartFormTwoReplies) {
    ASSERT_TRUE(deliverAndHold("first"));
    ASSERT_TRUE(letTicksPass(ticksIn(100ms)));
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(publications[0].text, "first");

    ASSERT_TRUE(deliverAndHold("second"));
    ASSERT_TRUE(letTicksPass(20));
    ASSERT_TRUE(pumpUntilPublished(2));
    ASSERT_EQ(publications.size(), 2u);
    EXPECT_EQ(publications[1].text, "second");  // replaces, holds nothing of the first
    EXPECT_EQ(window.getText(receiveBox), "second");
}

TEST_F(ReplyAssemblerTest, ABytePublishingMeanwhileBelongsToNoReply) {
    window.schedule(0ms, [this] { deliver("reply"); });
    window.pumpFor(5ms);
    // The window thread does not pump: the watcher takes its reply and then
    // waits in the hand-over, while a stray byte arrives.
    ASSERT_TRUE(waitUntilWatcherHandsOver());
    deliver("x");
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(window.getText(receiveBox), "reply");
    window.pumpFor(150ms);  // the stray byte alone is never published
    EXPECT_EQ(publications.size(), 1u);

    deliverAfter(0ms, "next");
    ASSERT_TRUE(pumpUntilPublished(2));
    EXPECT_EQ(window.getText(receiveBox), "next");
}

TEST_F(ReplyAssemblerTest, NothingIsPublishedAfterStopWatcher) {
    // The watcher is still collecting when the stop comes, however slowly
    // this thread runs.
    assembler.setSilenceLimit(1'000'000);
    deliverAfter(0ms, "late reply");
    window.pumpFor(20ms);
    assembler.stopWatcher();
    window.pumpFor(200ms);
    EXPECT_TRUE(publications.empty());
    EXPECT_FALSE(assembler.replyArrived());

    // A watcher started now would publish after 20 ticks.
    assembler.setSilenceLimit(20);
    deliverAfter(0ms, "even later");
    window.pumpFor(200ms);
    EXPECT_TRUE(publications.empty());
    EXPECT_EQ(window.getText(receiveBox), "");
}

TEST_F(ReplyAssemblerTest, StopWatcherServesAHandOverUnderWay) {
    window.schedule(0ms, [this] { deliver("reply"); });
    window.pumpFor(5ms);
    ASSERT_TRUE(waitUntilWatcherHandsOver());
    // The watcher now waits for the window thread, which waits for the
    // watcher: stopWatcher must serve the update rather than only join.
    assembler.stopWatcher();
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(publications[0].text, "reply");
    EXPECT_TRUE(assembler.replyArrived());
}

TEST_F(ReplyAssemblerTest, DestroyingWhileCollectingEndsTheWatcher) {
    auto own = std::make_unique<dm::ReplyAssembler>(replySink, pump, counter);
    // Still collecting at the destruction, however slowly this thread runs;
    // a watcher left counting would hold the destruction forever.
    own->setSilenceLimit(1'000'000);
    own->onByteReceived('a');
    own.reset();  // ends and joins the watcher; nothing is published
    window.pumpFor(120ms);
    EXPECT_TRUE(publications.empty());
}

// A counter that advances by a fixed step at every reading.
class SteppingCounter final : public dm::PerformanceCounter {
public:
    SteppingCounter(std::int64_t frequency, std::int64_t step)
        : frequency_(frequency), step_(step) {}
    std::int64_t frequency() const override { return frequency_; }
    std::int64_t now() const override {
        ++readings_;
        return value_ += step_;
    }
    int readings() const { return readings_; }
    std::int64_t value() const { return value_; }

private:
    std::int64_t frequency_;
    std::int64_t step_;
    mutable int readings_ = 0;
    mutable std::int64_t value_ = 0;
};

TEST(BusyWaitMicroseconds, ZeroOrNegativeReadsTheCounterOnce) {
    for (const std::int32_t microseconds :
         {0, -1, -4000, std::numeric_limits<std::int32_t>::min()}) {
        SteppingCounter counter(10000000, 1);
        dm::busyWaitMicroseconds(counter, microseconds);
        EXPECT_EQ(counter.readings(), 1) << microseconds;
    }
}

TEST(BusyWaitMicroseconds, TicksAreFrequencyTimesMicrosecondsTruncated) {
    struct Case {
        std::int64_t frequency;
        std::int32_t microseconds;
        std::int64_t ticks;
    };
    const Case cases[] = {
        {10000000, 4000, 40000},  // the example: 4 ms at 10 MHz
        {1000000000, 4000, 4000000},
        {3, 1, 0},        // 0.000003 truncates to nothing: one reading
        {999999, 1, 0},   // 0.999999 as well
        {1000001, 1, 1},  // 1.000001 is one count
        {3579545, 4000, 14318},
    };
    for (const Case& c : cases) {
        SteppingCounter counter(c.frequency, 1);
        dm::busyWaitMicroseconds(counter, c.microseconds);
        // Readings go on until the counter reaches t0 (the first reading,
        // 1) plus the ticks.
        EXPECT_EQ(counter.value(), 1 + c.ticks) << c.frequency << " x " << c.microseconds;
        EXPECT_EQ(counter.readings(), 1 + c.ticks) << c.frequency << " x " << c.microseconds;
    }
}

TEST(BusyWaitMicroseconds, WaitsAtLeastTheTimeOnTheRealCounter) {
    const dm::SteadyPerformanceCounter counter;
    const auto start = Clock::now();
    dm::busyWaitMicroseconds(counter, 4000);
    EXPECT_GE(Clock::now() - start, 4ms);
}

}  // namespace
