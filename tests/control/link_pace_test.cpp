// The command line's paces beside the window's: a reopen pause counted from
// the port's last close, and the line pace, which keeps the port open and
// sends each command as soon as the reply before it is framed. On the
// in-memory window's virtual clock, so every time below is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/instrument_link.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;
using Time = TestClock::Time;

// The scripted line, with the moment of every close and open and how many
// waits came before each open.
class TimedChannel final : public SerialChannel {
public:
    struct Open {
        Time at;
        std::size_t waitsBefore;
    };

    explicit TimedChannel(InMemoryWindow& window) : window_(window), line(window) {
        line.bytesReceived = [this](std::span<const std::uint8_t> bytes) {
            if (bytesReceived) {
                bytesReceived(bytes);
            }
        };
    }

    ChannelResult open() override {
        line.settings = settings;
        opens.push_back({window_.clock().now(), window_.pumpDurations().size()});
        return line.open();
    }
    void close() override {
        if (line.isOpen()) {
            closes.push_back(window_.clock().now());
        }
        line.close();
    }
    ChannelResult send(const Text& text) override { return line.send(text); }
    bool isOpen() const override { return line.isOpen(); }

private:
    InMemoryWindow& window_;

public:
    FakeSerialChannel line;
    std::vector<Open> opens;
    std::vector<Time> closes;
};

class LinkPaceTest : public testing::Test {
protected:
    LinkPaceTest() {
        channel.line.answer(Text(command::enterSetting), ScriptedReply::of("setting ok\r\n"));
        channel.line.answer(Text(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
        channel.line.answer(
            Text(command::readParameters),
            ScriptedReply::of("+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n"));
        channel.line.answerOthersWith(ScriptedReply::of("+++@@@AAA=ok\r\n"));
    }

    InstrumentLink& linkWith(LinkRules rules) {
        link.emplace(
            InstrumentLink::Platform{
                .channel = channel, .pump = window, .counter = window.counter(), .claims = claims},
            rules);
        return *link;
    }

    Time now() const { return window.clock().now(); }

    InMemoryWindow window;
    TimedChannel channel{window};
    InMemoryPortClaims claims;
    std::optional<InstrumentLink> link;
};

TEST_F(LinkPaceTest, APauseFromTheLastCloseOpensARestedPortAtOnceAndKeepsTheLineClosedBetween) {
    InstrumentLink& paced = linkWith(LinkRules::cli(Pace::window));
    ASSERT_TRUE(paced.handshake().succeeded());
    ASSERT_EQ(channel.opens.size(), 3u);
    EXPECT_EQ(channel.opens[0].waitsBefore, 0u) << "a port never opened has rested";
    ASSERT_EQ(channel.closes.size(), 2u);
    for (std::size_t i = 0; i < channel.closes.size(); ++i) {
        EXPECT_GE(channel.opens[i + 1].at - channel.closes[i], 200ms) << "before open " << i + 2;
    }
}

TEST_F(LinkPaceTest, APortThatWillNotOpenIsTriedOnceAPause) {
    InstrumentLink& paced = linkWith(LinkRules::cli(Pace::window));
    channel.line.refuseEveryOpen(true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_TRUE(paced.reopen().error);
    }
    ASSERT_EQ(channel.opens.size(), 3u);
    EXPECT_GE(channel.opens[1].at - channel.opens[0].at, 200ms);
    EXPECT_GE(channel.opens[2].at - channel.opens[1].at, 200ms);
}

TEST_F(LinkPaceTest, TheWindowsPaceWaitsTheWholePauseBeforeEveryOpen) {
    InstrumentLink& window = linkWith(LinkRules::window());
    ASSERT_TRUE(window.readParameters().replied());
    ASSERT_EQ(channel.opens.size(), 1u);
    EXPECT_EQ(this->window.pumpDurations().front(), 200ms) << "before the first open";
    EXPECT_EQ(channel.opens[0].at, Time(200ms));
}

TEST_F(LinkPaceTest, TheLinePaceKeepsThePortOpenForTheWholeHandshake) {
    InstrumentLink& line = linkWith(LinkRules::cli(Pace::line));
    const HandshakeResult handshake = line.handshake();
    ASSERT_TRUE(handshake.succeeded());
    EXPECT_EQ(handshake.version.reply, "V1.00\r\n");
    ASSERT_TRUE(handshake.query.parameters);
    EXPECT_EQ(textsOf(*handshake.query.parameters)[2], "2400");
    EXPECT_EQ(channel.opens.size(), 1u);
    EXPECT_TRUE(channel.closes.empty());
    EXPECT_EQ(window.pumpCallsOf(200ms), 0U) << "no reopen pause";
    EXPECT_EQ(channel.line.sent(),
              (std::vector<Text>{Text(command::enterSetting), Text(command::versionQuery),
                                 Text(command::readParameters)}));
}

TEST_F(LinkPaceTest, AtTheLinePaceTheWaitEndsWhenTheReplyIsFramed) {
    // The reply's one burst comes 10 ms after the send and is framed 80 ms
    // later, inside the fifth poll of 20 ms: the wait ends right then.
    InstrumentLink& line = linkWith(LinkRules::cli(Pace::line));
    const ExchangeResult read = line.readParameters();
    EXPECT_EQ(now() - channel.opens[0].at, 90ms);
    ASSERT_TRUE(read.replied());
    EXPECT_EQ(read.reply, "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n");
    ASSERT_TRUE(read.parameters);
}

// The instrument answers the moment the command is in, in the very event
// that ends the wait for the reply before: every reply is still whole.
TEST_F(LinkPaceTest, AtTheLinePaceAReplyAtOnceAfterTheCommandIsWhole) {
    const Text reply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";
    channel.line.answer(Text(command::readParameters), ScriptedReply::of(reply, 0ms));
    InstrumentLink& line = linkWith(LinkRules::cli(Pace::line));
    for (int exchange = 0; exchange < 20; ++exchange) {
        const ExchangeResult read = line.readParameters();
        ASSERT_TRUE(read.replied()) << exchange;
        ASSERT_EQ(read.reply, reply) << exchange;
    }
}

TEST_F(LinkPaceTest, AtTheLinePaceALostLineIsOpenedAgainAfterAPause) {
    InstrumentLink& line = linkWith(LinkRules::cli(Pace::line));
    ASSERT_TRUE(line.readParameters().replied());
    const Time lost = now();
    channel.line.close();  // the channel closes itself when the line is lost
    ASSERT_TRUE(line.readParameters().replied());
    ASSERT_EQ(channel.opens.size(), 2u);
    EXPECT_GE(channel.opens[1].at - lost, 200ms)
        << "the whole pause: to the link the line closed when it found it so";
}

}  // namespace
}  // namespace dm::testkit
