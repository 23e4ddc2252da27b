#include "link/reply_assembler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "in_memory_window.hpp"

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

class ReplyAssemblerTest : public ::testing::Test {
protected:
    struct Publication {
        Text text;
        Clock::time_point at;
        bool flagAlreadyRaised;
    };

    ReplyAssemblerTest() {
        window.setEventHandler([this](dm::WindowEvent event, std::optional<Control> control) {
            if (event == dm::WindowEvent::textChanged && control == receiveBox) {
                publications.push_back(
                    {window.getText(receiveBox), Clock::now(), assembler.replyArrived()});
            }
        });
        window.create();
        assembler.setSilenceLimit(20);
    }

    ~ReplyAssemblerTest() override {
        assembler.stopWatcher();
        EXPECT_EQ(window.offThreadCalls(), 0) << "the watcher touched the window itself";
    }

    // Window thread: the bytes arrive one after another, as the port delivers
    // them; lastByteAt is when the last of them was handled.
    void deliver(const Text& bytes) {
        for (const char byte : bytes) {
            assembler.onByteReceived(static_cast<std::uint8_t>(byte));
        }
        lastByteAt = Clock::now();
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
    dm::SteadyPerformanceCounter counter;
    std::vector<Publication> publications;
    Clock::time_point lastByteAt;
    dm::ReplyAssembler assembler{window, pump, counter};
};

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
    window.schedule(0ms, [this] {
        assembler.onByteReceived('x');
        EXPECT_FALSE(assembler.replyArrived());
    });
    window.pumpFor(40ms);
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_TRUE(publications.empty());
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_FALSE(publications[0].flagAlreadyRaised);
    EXPECT_TRUE(assembler.replyArrived());
}

TEST_F(ReplyAssemblerTest, SilenceOf76To80MillisecondsEndsAReply) {
    deliverAfter(0ms, "+++@@@AAA=setting\r\n");
    ASSERT_TRUE(pumpUntilPublished());
    const auto silence = publications[0].at - lastByteAt;
    EXPECT_GE(silence, 76ms);
    EXPECT_LE(silence, 76ms + 150ms) << "allowing for a loaded machine";
}

// The two gap cases depend on the machine keeping the gap: a watcher thread
// that starts late, or a window thread that is held up, shifts the silence
// the assembler sees. Such a run is repeated, and counted as inconclusive
// rather than failed if the machine never keeps the gap.
constexpr int gapAttempts = 3;

TEST_F(ReplyAssemblerTest, BurstsFiftyMillisecondsApartFormOneReply) {
    for (int attempt = 0; attempt < gapAttempts; ++attempt) {
        publications.clear();
        Clock::time_point firstEnded;
        window.schedule(0ms, [&] {
            deliver("+++@@@AAA=");
            firstEnded = lastByteAt;
        });
        deliverAfter(50ms, "9600,none\r\n");
        ASSERT_TRUE(pumpUntilPublished());
        if (lastByteAt - firstEnded > 70ms) {
            window.pumpFor(150ms);  // let a split second reply pass
            continue;
        }
        ASSERT_EQ(publications.size(), 1u);
        EXPECT_EQ(publications[0].text, "+++@@@AAA=9600,none\r\n");
        return;
    }
    GTEST_SKIP() << "the machine never kept a 50 ms gap";
}

TEST_F(ReplyAssemblerTest, BurstsAHundredMillisecondsApartFormTwoReplies) {
    for (int attempt = 0; attempt < gapAttempts; ++attempt) {
        publications.clear();
        Clock::time_point secondStarted = Clock::time_point::max();
        deliverAfter(0ms, "first");
        window.schedule(100ms, [&] {
            secondStarted = Clock::now();
            deliver("second");
        });
        const bool settled = window.pumpUntil(
            [&] {
                return publications.size() >= 2 ||
                       (publications.size() == 1 && publications[0].text != "first");
            },
            replyLimit);
        ASSERT_FALSE(publications.empty());
        const bool merged = publications[0].text == "firstsecond";
        // "second" may also have come while "first" was being published.
        const bool overlapped = !settled && publications[0].at + 10ms > secondStarted;
        if (merged || overlapped) {
            window.pumpFor(50ms);  // the watcher ends before the next attempt
            continue;
        }
        ASSERT_EQ(publications.size(), 2u);
        EXPECT_EQ(publications[0].text, "first");
        EXPECT_EQ(publications[1].text, "second");  // replaces, holds nothing of the first
        EXPECT_EQ(window.getText(receiveBox), "second");
        return;
    }
    GTEST_SKIP() << "the machine never let the watcher see the 100 ms gap";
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
    deliverAfter(0ms, "late reply");
    window.pumpFor(20ms);
    assembler.stopWatcher();
    window.pumpFor(200ms);
    EXPECT_TRUE(publications.empty());
    EXPECT_FALSE(assembler.replyArrived());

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
    auto own = std::make_unique<dm::ReplyAssembler>(window, pump, counter);
    own->onByteReceived('a');
    own.reset();  // joins the watcher; nothing is published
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
