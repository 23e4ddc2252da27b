/*
 * Checks the scripted serial channel that other link tests lean on: when its replies arrive, what
 * it records, and when it stays silent or refuses. Each test scripts the channel first, opens it,
 * sends, then pumps the in-memory window, and replies reach the fixture's callback during that
 * pumping. The callback gathers bytes and arrival times, so a test can compare both content and
 * exact moments on the window's clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <tuple>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_window.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

class FakeChannelTest : public ::testing::Test {
protected:
    InMemoryWindow window;
    // Takes the window in its constructor, so it has to stay declared after it: members are built
    // in declaration order.
    FakeSerialChannel channel{window};
    Text received;
    // When each delivery came, on the window's clock.
    std::vector<std::chrono::nanoseconds> arrivals;

    void SetUp() override {
        window.create();
        channel.bytesReceived = [this](std::span<const std::uint8_t> bytes) {
            received.append(bytes.begin(), bytes.end());
            arrivals.push_back(window.clock().now());
        };
    }
};

TEST_F(FakeChannelTest, AnswersAScriptedCommandInOneDeliveryAfterItsPause) {
    channel.answer("ping\r\n", ScriptedReply::of("pong", 30ms));
    ASSERT_TRUE(channel.open());
    const auto sentAt = window.clock().now();
    EXPECT_TRUE(channel.send("ping\r\n"));
    // One second is only the upper limit; the pump ends once all four bytes are in. A single
    // arrival below then shows they came as one burst.
    ASSERT_TRUE(window.pumpUntil([&] { return received.size() == 4; }, 1s));
    EXPECT_EQ(received, "pong");
    EXPECT_EQ(channel.bytesDelivered(), 4U);
    ASSERT_EQ(arrivals.size(), 1U);
    EXPECT_EQ(arrivals.front() - sentAt, 30ms);
    EXPECT_EQ(channel.sent(), std::vector<Text>{"ping\r\n"});
}

TEST_F(FakeChannelTest, StaysSilentOnUnscriptedAndQuietCommands) {
    channel.answer("a", ScriptedReply::of("x"));
    // The later call wins over the answer scripted for the same command, while "b" was never
    // scripted. Both sends are still recorded, since silence concerns the reply alone.
    channel.stayQuietOn("a");
    ASSERT_TRUE(channel.open());
    std::ignore = channel.send("a");
    std::ignore = channel.send("b");
    window.pumpFor(60ms);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(channel.sent().size(), 2U);
}

TEST_F(FakeChannelTest, AClosedPortSendsNothingAndAnEmptyTextIsAHarmlessSuccess) {
    channel.answerOthersWith(ScriptedReply::of("x"));
    EXPECT_FALSE(channel.send("a"));
    ASSERT_TRUE(channel.open());
    EXPECT_TRUE(channel.send(""));
    window.pumpFor(40ms);
    EXPECT_TRUE(channel.sent().empty());
    EXPECT_TRUE(received.empty());
}

TEST_F(FakeChannelTest, CloseAndReopenDropBytesStillOnTheirWay) {
    channel.answerOthersWith(ScriptedReply::of("abc", 20ms));
    ASSERT_TRUE(channel.open());
    std::ignore = channel.send("q");
    channel.close();
    // Pumping 50 ms runs well past the 20 ms at which the reply was due, so a burst that survived
    // the close would show up here.
    window.pumpFor(50ms);
    EXPECT_TRUE(received.empty());

    ASSERT_TRUE(channel.open());
    std::ignore = channel.send("q");
    ASSERT_TRUE(channel.open());  // an open starts a fresh session as well
    window.pumpFor(50ms);
    EXPECT_TRUE(received.empty());
}

TEST_F(FakeChannelTest, PacedBurstsTakeAboutOneMillisecondPerByteAtNineThousandSixHundredBaud) {
    channel.paceAtLineSpeed(true);
    // With a pause of 0 ms the first byte lands at the moment of the send, which leaves 47 byte
    // times to measure, not 48.
    channel.answerOthersWith(ScriptedReply::of(Text(48, 'x'), 0ms));
    ASSERT_TRUE(channel.open());
    const auto sentAt = window.clock().now();
    std::ignore = channel.send("q");
    ASSERT_TRUE(window.pumpUntil([&] { return received.size() == 48; }, 1s));
    // A byte a delivery, the last 47 byte times of 1.042 ms after the first.
    EXPECT_EQ(arrivals.size(), 48U);
    // Ten bits a byte at 9600 baud take 1041.7 us, rounded to 1042; 47 of them make 48.974 ms.
    EXPECT_EQ(arrivals.back() - sentAt, 47 * 1042us);
}

TEST_F(FakeChannelTest, BurstPausesCountFromThePreviousBurst) {
    ScriptedReply reply;
    reply.bursts = {{10ms, "ab"}, {60ms, "cd"}};
    channel.answerOthersWith(reply);
    ASSERT_TRUE(channel.open());
    const auto sentAt = window.clock().now();
    std::ignore = channel.send("q");
    ASSERT_TRUE(window.pumpUntil([&] { return received.size() == 4; }, 1s));
    EXPECT_EQ(received, "abcd");
    ASSERT_EQ(arrivals.size(), 2U);
    // 10 ms to the first burst plus 60 ms from there to the second gives 70 ms; counting both from
    // the send would give 60.
    EXPECT_EQ(arrivals[1] - sentAt, 70ms);
}

TEST_F(FakeChannelTest, RecordsOpensWithTheirSettingsAndRefusesAsScripted) {
    // Attempts are numbered from 1 and a refused one counts too, so the third open succeeds
    // without any rescripting.
    channel.refuseOpenNumber(2);
    channel.settings.portNumber = 3;
    EXPECT_TRUE(channel.open());
    channel.settings.portNumber = 7;
    EXPECT_FALSE(channel.open());
    // The port was open from the first attempt; a refused open leaves it closed instead of keeping
    // the old session.
    EXPECT_FALSE(channel.isOpen());
    EXPECT_TRUE(channel.open());
    channel.close();
    channel.close();
    ASSERT_EQ(channel.opens(), 3);
    EXPECT_EQ(channel.closes(), 2);
    EXPECT_EQ(channel.openRecords()[0].settings.portNumber, 3);
    EXPECT_EQ(channel.openRecords()[1].settings.portNumber, 7);
    EXPECT_FALSE(channel.openRecords()[1].succeeded);
    EXPECT_TRUE(channel.openRecords()[2].succeeded);

    channel.refuseEveryOpen(true);
    EXPECT_FALSE(channel.open());
}

TEST_F(FakeChannelTest, AResponderOverridesTheTable) {
    int calls = 0;
    // Builds the reply from the command, so "z" comes back as "re:z". The counter is captured by
    // reference, so nothing may be sent after the test body ends.
    channel.respondWith([&](const Text& command) -> std::optional<ScriptedReply> {
        ++calls;
        return ScriptedReply::of("re:" + command, 0ms);
    });
    ASSERT_TRUE(channel.open());
    std::ignore = channel.send("z");
    ASSERT_TRUE(window.pumpUntil([&] { return received == "re:z"; }, 1s));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace dm::testkit
