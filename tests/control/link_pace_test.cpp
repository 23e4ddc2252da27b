// The link's paces beside the window's: a reopen pause counted from the
// port's last close, and the line pace, which keeps the port open and sends
// each command as soon as the reply before it is framed.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/instrument_link.hpp"
#include "support/performance_counter.hpp"

namespace dm::testkit {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The scripted line, with the moment of every close and open and how many
// waits came before each open.
class TimedChannel final : public SerialChannel {
public:
    struct Open {
        Clock::time_point at;
        std::size_t waitsBefore;
    };

    explicit TimedChannel(InMemoryWindow& window) : window_(window), line(window) {
        line.byteReceived = [this](std::uint8_t value) {
            if (byteReceived) {
                byteReceived(value);
            }
        };
    }

    ChannelResult open() override {
        line.settings = settings;
        opens.push_back({Clock::now(), window_.pumpDueTimes().size()});
        return line.open();
    }
    void close() override {
        if (line.isOpen()) {
            closes.push_back(Clock::now());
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
    std::vector<Clock::time_point> closes;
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

    InstrumentLink& linkAt(LinkPace pace) {
        link.emplace(InstrumentLink::Platform{channel, window, counter, claims},
                     LinkRules{pace, SilenceClock::elapsedTicks, false});
        return *link;
    }

    static LinkPace windowPaceFromLastClose() {
        LinkPace pace = LinkPace::window();
        pace.pauseCountsFromLastClose = true;
        return pace;
    }

    InMemoryWindow window;
    TimedChannel channel{window};
    SteadyPerformanceCounter counter;
    InMemoryPortClaims claims;
    std::optional<InstrumentLink> link;
};

TEST_F(LinkPaceTest, APauseFromTheLastCloseOpensARestedPortAtOnceAndKeepsTheLineClosedBetween) {
    InstrumentLink& paced = linkAt(windowPaceFromLastClose());
    ASSERT_TRUE(paced.handshake().succeeded());
    ASSERT_EQ(channel.opens.size(), 3u);
    EXPECT_EQ(channel.opens[0].waitsBefore, 0u) << "a port never opened has rested";
    ASSERT_EQ(channel.closes.size(), 2u);
    for (std::size_t i = 0; i < channel.closes.size(); ++i) {
        EXPECT_GE(channel.opens[i + 1].at - channel.closes[i], 200ms) << "before open " << i + 2;
    }
}

TEST_F(LinkPaceTest, APortThatWillNotOpenIsTriedOnceAPause) {
    InstrumentLink& paced = linkAt(windowPaceFromLastClose());
    channel.line.refuseEveryOpen(true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_TRUE(paced.reopen().error);
    }
    ASSERT_EQ(channel.opens.size(), 3u);
    EXPECT_GE(channel.opens[1].at - channel.opens[0].at, 200ms);
    EXPECT_GE(channel.opens[2].at - channel.opens[1].at, 200ms);
}

TEST_F(LinkPaceTest, TheWindowsPaceWaitsTheWholePauseBeforeEveryOpen) {
    InstrumentLink& window = linkAt(LinkPace::window());
    ASSERT_TRUE(window.readParameters().replied());
    ASSERT_EQ(channel.opens.size(), 1u);
    EXPECT_EQ(this->window.pumpDueTimes().front(), -2'000'000) << "200 ms before the first open";
}

TEST_F(LinkPaceTest, TheLinePaceKeepsThePortOpenForTheWholeHandshake) {
    InstrumentLink& line = linkAt(LinkPace::line());
    const HandshakeResult handshake = line.handshake();
    ASSERT_TRUE(handshake.succeeded());
    EXPECT_EQ(handshake.version.reply, "V1.00\r\n");
    ASSERT_TRUE(handshake.query.parameters);
    EXPECT_EQ(textsOf(*handshake.query.parameters)[2], "2400");
    EXPECT_EQ(channel.opens.size(), 1u);
    EXPECT_TRUE(channel.closes.empty());
    for (const std::int64_t due : window.pumpDueTimes()) {
        EXPECT_NE(due, -2'000'000) << "no reopen pause";
    }
    EXPECT_EQ(channel.line.sent(),
              (std::vector<Text>{Text(command::enterSetting), Text(command::versionQuery),
                                 Text(command::readParameters)}));
}

TEST_F(LinkPaceTest, AtTheLinePaceTheWaitEndsWhenTheReplyIsFramed) {
    // One poll as long as a minute: only the framing itself can end it soon.
    LinkPace pace = LinkPace::line();
    pace.pollMilliseconds = 60'000;
    pace.pollLimit = 1;
    InstrumentLink& line = linkAt(pace);
    const auto started = Clock::now();
    const ExchangeResult read = line.readParameters();
    EXPECT_LT(Clock::now() - started, 30s);
    ASSERT_TRUE(read.replied());
    EXPECT_EQ(read.reply, "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n");
    ASSERT_TRUE(read.parameters);
}

// The instrument answers the moment the command is in: the next reply's
// first byte may come while the reply before is still being published, when
// a byte belongs to no reply. The link waits for that publication to end
// before it sends, so that every reply is whole.
TEST_F(LinkPaceTest, AtTheLinePaceAReplyAtOnceAfterTheCommandIsWhole) {
    const Text reply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";
    channel.line.answer(Text(command::readParameters), ScriptedReply::of(reply, 0ms));
    InstrumentLink& line = linkAt(LinkPace::line());
    for (int exchange = 0; exchange < 20; ++exchange) {
        const ExchangeResult read = line.readParameters();
        ASSERT_TRUE(read.replied()) << exchange;
        ASSERT_EQ(read.reply, reply) << exchange;
    }
}

TEST_F(LinkPaceTest, AtTheLinePaceALostLineIsOpenedAgainAfterAPause) {
    InstrumentLink& line = linkAt(LinkPace::line());
    ASSERT_TRUE(line.readParameters().replied());
    const auto lost = Clock::now();
    channel.line.close();  // the channel closes itself when the line is lost
    ASSERT_TRUE(line.readParameters().replied());
    ASSERT_EQ(channel.opens.size(), 2u);
    EXPECT_GE(channel.opens[1].at - lost, 200ms)
        << "the whole pause: to the link the line closed when it found it so";
}

}  // namespace
}  // namespace dm::testkit
