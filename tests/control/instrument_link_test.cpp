// The instrument link with the rules of a program that reports causes: a port
// that fails ends the exchange there with its error, a command counts as sent
// only when the channel took it, and a port claimed by another program is
// refused before anything is opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/instrument_link.hpp"
#include "support/performance_counter.hpp"

namespace dm::testkit {
namespace {

using Kind = ChannelError::Kind;

// Ten fields follow the prefix. The third, 2400, occurs nowhere else in the reply, so a check at
// index 2 cannot pass by picking up a neighbouring field.
const Text parameterReply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";

// Handed to writeParameters as a function, not as a finished set of texts. The values differ from
// those in parameterReply, so a written command cannot be mistaken for what the instrument
// reported.
ParameterTexts someTexts() {
    return {"115200", "even", "9600", "none", "4800", "odd", "1200", "none", "300", "20"};
}

// What the link told its observer, in order.
class RecordingObserver final : public LinkObserver {
public:
    // One flat list for all callbacks, so a test can check their order relative to each other and
    // also that a step was never reached.
    std::vector<std::string> events;
    void aboutToSend(const Text& bytes, Outgoing) override { events.push_back("out " + bytes); }
    void sent(const Text& bytes) override { events.push_back("sent " + bytes); }
    void sendFailed(const Text& bytes, const ChannelError&) override {
        events.push_back("refused " + bytes);
    }
    void reopenFailed(const ChannelError&) override { events.push_back("reopen failed"); }
};

class InstrumentLinkTest : public testing::Test {
protected:
    // Runs after every member is built, so the link can be used here. Three commands get replies
    // of their own; the rest, such as a parameter write, fall through to "OK". A test may script a
    // command again afterwards to replace its reply.
    InstrumentLinkTest() {
        link.usePort(3);
        channel.answer(Text(command::enterSetting), ScriptedReply::of("setting ok\r\n"));
        channel.answer(Text(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
        channel.answer(Text(command::readParameters), ScriptedReply::of(parameterReply));
        channel.answerOthersWith(ScriptedReply::of("OK\r\n"));
        link.observeWith(&observer);
    }

    // Order matters from here down: the link is built from the window, channel and claims and is
    // given the observer's address, so it comes last and is destroyed first.
    InMemoryWindow window;  // the link's event pump
    FakeSerialChannel channel{window};
    InMemoryPortClaims claims;
    RecordingObserver observer;
    // The rules of a program that reports causes: an exchange ends at the
    // first failure of the port.
    InstrumentLink link{
        {.channel = channel, .pump = window, .counter = window.counter(), .claims = claims},
        LinkRules::cli(Pace::window)};
};

TEST_F(InstrumentLinkTest, AHandshakeGivesTheVersionAndTheParametersTyped) {
    const HandshakeResult result = link.handshake();
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.version.reply, "V1.00\r\n");
    ASSERT_TRUE(result.query.parameters);
    // Equality with parameterCount means that every field was recognised, not just enough of them
    // to produce a result.
    EXPECT_EQ(result.query.parameters->presentFields, parameterCount);
    EXPECT_EQ(textsOf(*result.query.parameters)[2], "2400");
    EXPECT_EQ(channel.sent(),
              (std::vector<Text>{Text(command::enterSetting), Text(command::versionQuery),
                                 Text(command::readParameters)}));
}

// One way a handshake can end. The instrument function changes the fixture's default script before
// the handshake starts; stage counts from 1: setting command, version query, parameter query.
struct HandshakeCase {
    std::string name;
    std::function<void(FakeSerialChannel&)> instrument;
    HandshakeOutcome outcome;
    int stage;
};

class HandshakeOutcomeTest : public InstrumentLinkTest,
                             public testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeOutcomeTest, NamesHowAndWhereItEnded) {
    GetParam().instrument(channel);
    const HandshakeResult result = link.handshake();
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.stage, GetParam().stage);
}

// The first case does get a reply, but one without "setting", so it differs from silence. The last
// relies on this pace opening the port once per stage: refusing open 3 lets two stages pass and
// stops the handshake at the third.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, HandshakeOutcomeTest,
    testing::Values(
        HandshakeCase{"NotInSettingMode",
                      [](FakeSerialChannel& c) {
                          c.answer(Text(command::enterSetting), ScriptedReply::of("OK\r\n"));
                      },
                      HandshakeOutcome::notInSettingMode, 1},
        HandshakeCase{"SilentToTheVersion",
                      [](FakeSerialChannel& c) { c.stayQuietOn(Text(command::versionQuery)); },
                      HandshakeOutcome::silent, 2},
        HandshakeCase{"PortGoneBeforeTheQuery", [](FakeSerialChannel& c) { c.refuseOpenNumber(3); },
                      HandshakeOutcome::portFailed, 3}),
    [](const auto& info) { return info.param.name; });

// Each way the port fails before a command: nothing goes on the line, the
// result says so and carries the cause, and the link waits for nothing.
struct PortFailureCase {
    std::string name;
    // Returns an ExchangeResult, the type shared by the three single exchanges, so the same checks
    // serve each of them; a handshake has a result type of its own and does not fit here.
    std::function<ExchangeResult(InstrumentLink&)> run;
};

class PortFailureTest : public InstrumentLinkTest,
                        public testing::WithParamInterface<PortFailureCase> {};

TEST_P(PortFailureTest, TheReopenFailingSendsNothingAndSaysWhy) {
    ChannelError unplugged{Kind::noSuchPort, 2, "No such file or directory", "/dev/ttyUSB0", {}};
    channel.failOpensWith(unplugged);
    // With every open refused the exchange stops at its reopen, before there is anything to send.
    channel.refuseEveryOpen(true);
    const ExchangeResult result = GetParam().run(link);
    EXPECT_EQ(result.outcome, ReplyOutcome::portFailed);
    EXPECT_FALSE(result.sent);
    ASSERT_TRUE(result.portFailure());
    EXPECT_EQ(result.portFailure()->kind, Kind::noSuchPort);
    EXPECT_EQ(result.portFailure()->systemText, "No such file or directory");
    EXPECT_TRUE(channel.sent().empty());
    // Comparing the whole list also proves that no command was announced: an "out" entry would
    // make it fail.
    EXPECT_EQ(observer.events, std::vector<std::string>{"reopen failed"});
}

TEST_P(PortFailureTest, ASendTheChannelRefusesIsNotSent) {
    // Opens still succeed here, so the failure comes one step later than in the test above, at the
    // send itself, and is found in sendError.
    channel.failSendsWith(ChannelError{Kind::writeTimedOut, 62, "Timer expired", "", {}});
    const ExchangeResult result = GetParam().run(link);
    EXPECT_EQ(result.outcome, ReplyOutcome::portFailed);
    EXPECT_FALSE(result.sent);
    ASSERT_TRUE(result.sendError);
    EXPECT_EQ(result.sendError->kind, Kind::writeTimedOut);
    ASSERT_EQ(observer.events.size(), 2U);
    // The result keeps the command's bytes even though they never went out, which lets them be
    // matched with what the observer was told.
    EXPECT_EQ(observer.events[1], "refused " + result.command);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, PortFailureTest,
    testing::Values(
        PortFailureCase{"Write", [](InstrumentLink& l) { return l.writeParameters(someTexts); }},
        PortFailureCase{"BackToWorking", [](InstrumentLink& l) { return l.backToWorking(); }},
        PortFailureCase{"Read", [](InstrumentLink& l) { return l.readParameters(); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstrumentLinkTest, AWriteThatWentOutIsSentAndAcknowledged) {
    const ExchangeResult result = link.writeParameters(someTexts);
    EXPECT_TRUE(result.sent);
    EXPECT_TRUE(result.replied());
    // The ten texts from someTexts in their order, joined by commas behind the prefix and closed
    // with a line end. The next check compares this with what the channel recorded, so the result
    // cannot claim other bytes than were sent.
    EXPECT_EQ(result.command, "+++@@@AAA=115200,even,9600,none,4800,odd,1200,none,300,20\r\n");
    EXPECT_EQ(channel.sent().back(), result.command);
}

TEST_F(InstrumentLinkTest, AClaimedPortIsRefusedBeforeItIsOpened) {
    // A second claims object on the same registry plays the other program; a separate registry
    // would know nothing of the fixture's claims and no conflict could arise.
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    const ClaimResult held = otherProgram.claim(3);
    ASSERT_TRUE(held.held);

    const ReopenResult reopened = link.reopen();
    ASSERT_TRUE(reopened.error);
    EXPECT_EQ(reopened.error->kind, Kind::claimedByOtherProgram);
    EXPECT_EQ(reopened.error->holderProcess, InMemoryPortClaims::holderProcess);
    // The channel would have accepted an open, so a count of zero shows that the claim is tried
    // first and alone caused the refusal.
    EXPECT_EQ(channel.opens(), 0);
}

TEST_F(InstrumentLinkTest, TheClaimIsHeldBetweenExchangesUntilReleased) {
    ASSERT_TRUE(link.readParameters().replied());
    // Closes the channel behind the link's back, so the refusal that follows can only come from
    // the claim and not from a port still open.
    channel.close();  // between exchanges the port may well be closed
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    EXPECT_TRUE(otherProgram.claim(3).refused);

    link.release();
    // Asked before the other program claims the port: both objects share one registry, and its new
    // claim could blur the answer.
    EXPECT_FALSE(claims.claimed(3));
    EXPECT_TRUE(otherProgram.claim(3).held);
}

TEST_F(InstrumentLinkTest, AnotherPortNumberMovesTheClaim) {
    // Needed so that there is a claim on port 3 to give up. The second reopen, after the change of
    // number, must then leave 3 free, 4 claimed and the last open made on 4.
    ASSERT_TRUE(link.reopen().opened());
    link.usePort(4);
    ASSERT_TRUE(link.reopen().opened());
    EXPECT_FALSE(claims.claimed(3));
    EXPECT_TRUE(claims.claimed(4));
    EXPECT_EQ(channel.openRecords().back().settings.portNumber, 4);
}

}  // namespace
}  // namespace dm::testkit
