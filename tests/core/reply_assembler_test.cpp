#include "link/reply_assembler.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "in_memory_window.hpp"
#include "receive_box_sink.hpp"

namespace {

using namespace std::chrono_literals;
using dm::Control;
using dm::Text;
using State = dm::ReplyAssembler::State;

constexpr Control receiveBox = Control::接收数据文本框;

Text burstOf(std::size_t length) {
    Text bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>('!' + i % 90));
    }
    return bytes;
}

// The sink of the window, which may also run events while it shows a reply,
// as a handler that pumps would.
class ShowingSink final : public dm::ReplySink {
public:
    explicit ShowingSink(dm::testkit::InMemoryWindow& window) : box_(window) {}
    bool accepting() const override { return box_.accepting(); }
    void show(const Text& reply) override {
        box_.show(reply);
        if (whileShowing) {
            whileShowing();
        }
    }
    std::function<void()> whileShowing;

private:
    dm::testkit::ReceiveBoxSink box_;
};

// The assembler on the in-memory window's pump, whose virtual clock makes
// every silence exact: a publication is seen at the very moment it happens.
class ReplyAssemblerTest : public ::testing::Test {
protected:
    struct Publication {
        Text text;
        std::chrono::nanoseconds at;
        bool flagAlreadyRaised;
    };

    ReplyAssemblerTest() {
        window.setEventHandler([this](dm::WindowEvent event, std::optional<Control> control) {
            if (event == dm::WindowEvent::textChanged && control == receiveBox) {
                publications.push_back(
                    {window.getText(receiveBox), window.clock().now(), assembler.replyArrived()});
            }
        });
        window.create();
    }

    ~ReplyAssemblerTest() override {
        EXPECT_EQ(window.offThreadCalls(), 0) << "a reply touched the window from another thread";
    }

    void deliver(const Text& bytes) {
        lastByteAt = window.clock().now();
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has
        // them
        assembler.onBytesReceived(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }

    // Each piece at its time, counted from now.
    void deliverAt(std::chrono::nanoseconds at, Text bytes) {
        window.schedule(at, [this, bytes = std::move(bytes)] { deliver(bytes); });
    }

    bool pumpUntilPublished(std::size_t count = 1) {
        return window.pumpUntil([&] { return publications.size() >= count; }, 3s);
    }

    std::chrono::nanoseconds silenceBefore(std::size_t publication) const {
        return publications.at(publication).at - lastByteAt;
    }

    dm::testkit::InMemoryWindow window;
    ShowingSink sink{window};
    dm::ReplyAssembler assembler{sink, window, window.counter()};
    std::vector<Publication> publications;
    std::chrono::nanoseconds lastByteAt{};
};

TEST_F(ReplyAssemblerTest, ABurstIsPublishedAsItsTextUpToTheCap) {
    struct Case {
        Text bytes;
        Text published;
    };
    const Case cases[] = {
        {burstOf(250), burstOf(250)},              // exactly the cap: whole
        {burstOf(300), burstOf(250)},              // the rest dropped
        {Text("A\0B", 3), "AB"},                   // a zero byte adds nothing
        {"\xB6\xC1\xC8\xA1", "\xB6\xC1\xC8\xA1"},  // 读取: GBK bytes stand whole again
    };
    for (const Case& c : cases) {
        publications.clear();
        deliverAt(0ms, c.bytes);
        ASSERT_TRUE(pumpUntilPublished());
        ASSERT_EQ(publications.size(), 1U);
        EXPECT_EQ(publications[0].text, c.published);
        // The box holds the text before the flag is raised.
        EXPECT_FALSE(publications[0].flagAlreadyRaised);
        EXPECT_TRUE(assembler.replyArrived());
        EXPECT_EQ(assembler.state(), State::idle);
    }
}

TEST_F(ReplyAssemblerTest, BytesPastTheCapStillRestartTheSilence) {
    deliverAt(0ms, burstOf(250));
    deliverAt(60ms, "late");
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(publications[0].text, burstOf(250));
    EXPECT_EQ(publications[0].at, 60ms + 80ms);
}

TEST_F(ReplyAssemblerTest, ReplyArrivedIsClearedByTheFirstByteUntilPublication) {
    assembler.setReplyArrived();
    deliverAt(0ms, "x");
    window.pumpFor(1ms);
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_EQ(assembler.state(), State::collecting);
    window.pumpFor(75ms);
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_TRUE(publications.empty());
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_TRUE(assembler.replyArrived());
}

// The ticks keep their phase from the reply's first byte: the tick under way
// at the last byte is finished and 19 more counted, so the silence before
// publication lies between 76 and 80 ms, wherever in its tick the byte fell.
TEST_F(ReplyAssemblerTest, AReplyIsPublishedAtTheTwentiethTickBoundaryAfterItsLastByte) {
    struct Case {
        std::chrono::nanoseconds lastByte;   // after the first
        std::chrono::nanoseconds published;  // after the first
    };
    const Case cases[] = {
        {0ms, 80ms},    {1ms, 80ms},  // 79 ms of silence
        {3999us, 80ms},               // 76.001 ms
        {4ms, 84ms},                  // the next tick: 80 ms again
        {50ms, 128ms},                // bursts 50 ms apart are one reply: 78 ms
    };
    for (const Case& c : cases) {
        publications.clear();
        const auto first = window.clock().now();
        deliverAt(0ms, "+++@@@AAA=");
        deliverAt(c.lastByte, "s");
        ASSERT_TRUE(pumpUntilPublished());
        ASSERT_EQ(publications.size(), 1U) << c.lastByte.count();
        EXPECT_EQ(publications[0].text, "+++@@@AAA=s");
        EXPECT_EQ(publications[0].at - first, c.published) << c.lastByte.count();
        EXPECT_GE(silenceBefore(0), 76ms);
        EXPECT_LE(silenceBefore(0), 80ms);
    }
}

TEST_F(ReplyAssemblerTest, BurstsAHundredMillisecondsApartFormTwoReplies) {
    deliverAt(0ms, "first");
    deliverAt(100ms, "second");
    ASSERT_TRUE(pumpUntilPublished(2));
    ASSERT_EQ(publications.size(), 2U);
    EXPECT_EQ(publications[0].text, "first");
    EXPECT_EQ(publications[1].text, "second");  // replaces, holds nothing of the first
    EXPECT_EQ(window.getText(receiveBox), "second");
}

// The bytes are taken before the reply is shown, so a byte that comes while
// it is being shown is the first of the next reply, never lost.
TEST_F(ReplyAssemblerTest, AByteWhileAReplyIsShownBeginsTheNextReply) {
    sink.whileShowing = [this] {
        sink.whileShowing = nullptr;
        EXPECT_EQ(assembler.state(), State::publishing);
        deliver("n");
        EXPECT_EQ(assembler.state(), State::collecting);
    };
    deliverAt(0ms, "reply");
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_EQ(publications[0].text, "reply");
    EXPECT_FALSE(assembler.replyArrived()) << "the next reply has begun";

    deliverAt(10ms, "ext");
    ASSERT_TRUE(pumpUntilPublished(2));
    EXPECT_EQ(publications[1].text, "next");
    EXPECT_TRUE(assembler.replyArrived());
}

TEST_F(ReplyAssemblerTest, NothingIsPublishedAfterStop) {
    deliverAt(0ms, "late reply");
    window.pumpFor(20ms);
    assembler.stop();
    deliverAt(10ms, "even later");
    window.pumpFor(500ms);
    EXPECT_TRUE(publications.empty());
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_EQ(assembler.state(), State::stopped);
}

TEST_F(ReplyAssemblerTest, AStopWhileAReplyIsShownRaisesNoFlag) {
    sink.whileShowing = [this] { assembler.stop(); };
    deliverAt(0ms, "reply");
    ASSERT_TRUE(pumpUntilPublished());
    EXPECT_FALSE(assembler.replyArrived());
    EXPECT_EQ(assembler.state(), State::stopped);
}

TEST_F(ReplyAssemblerTest, AReplyIsNotShownOnceTheWindowIsGoneButTheFlagIsRaised) {
    deliverAt(0ms, "reply");
    window.pumpFor(10ms);
    window.destroy();
    window.pumpFor(100ms);
    EXPECT_TRUE(publications.empty());
    EXPECT_TRUE(assembler.replyArrived());
}

TEST_F(ReplyAssemblerTest, AnAssemblerDestroyedWhileCollectingPublishesNothing) {
    auto own = std::make_unique<dm::ReplyAssembler>(sink, window, window.counter());
    const Text byte = "a";
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has them
    own->onBytesReceived({reinterpret_cast<const std::uint8_t*>(byte.data()), 1});
    own.reset();
    window.pumpFor(200ms);
    EXPECT_TRUE(publications.empty());
}

// On the steady clock only the bound that load cannot break is exact: at
// least 76 ms of silence. Load only adds.
TEST(ReplyAssemblerOnRealTime, AReplyComesAfterAtLeast76MillisecondsOfSilence) {
    dm::testkit::InMemoryWindow window(dm::testkit::TestClock::Kind::realTime);
    window.create();
    dm::testkit::ReceiveBoxSink sink(window);
    dm::ReplyAssembler assembler(sink, window, window.counter());
    const Text reply = "+++@@@AAA=setting\r\n";
    std::chrono::nanoseconds lastByteAt{};
    window.schedule(0ms, [&] {
        lastByteAt = window.clock().now();
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has
        // them
        assembler.onBytesReceived(
            {reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()});
    });
    ASSERT_TRUE(window.pumpUntil([&] { return assembler.replyArrived(); }, 5s));
    EXPECT_GE(window.clock().now() - lastByteAt, 76ms);
    EXPECT_EQ(window.getText(Control::接收数据文本框), reply);
}

}  // namespace
