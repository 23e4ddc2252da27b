// One port's session on the scripted channel: what each step reads, writes
// and concludes, typed.
#include "session/port_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "scripted_instrument.hpp"

namespace dm::cli {
namespace {

using Kind = ChannelError::Kind;

// GoogleTest builds a new fixture for each test, so claims, sent commands and the stop flag start
// afresh. Members are constructed in the order declared and destroyed in reverse: the channel is
// built on the pump, the instrument on the channel, and the session on all of them, so the session
// must stay last.
class PortSessionTest : public testing::Test {
protected:
    // Compares whole commands, line ending included, so a write with one different value is not
    // counted.
    std::size_t sendsOf(const Text& command) const {
        return static_cast<std::size_t>(
            std::count(channel.sent().begin(), channel.sent().end(), command));
    }

    testkit::InMemoryWindow pump;
    testkit::FakeSerialChannel channel{pump};
    ScriptedInstrument instrument{channel};
    testkit::InMemoryPortClaims claims;
    // The session is given this flag at construction; a test sets it in the middle of a step to
    // play Ctrl+C.
    std::atomic<bool> stop{false};
    PortSession session{
        {.channel = channel, .pump = pump, .counter = pump.counter(), .claims = claims}, 7, stop};
};

TEST_F(PortSessionTest, ConnectReadsTheTenValuesThroughTheHandshake) {
    const ConnectResult connected = session.connect();
    ASSERT_FALSE(connected.failure);
    EXPECT_EQ(connected.instrument.version, "V1.00");
    // Baud rate and parity alternate for the four ports at indexes 0 to 7; the timeout is at 8 and
    // the poll interval at 9. The other tests pick values by these indexes.
    EXPECT_EQ(connected.instrument.values, (ParameterTexts{"9600", "none", "2400", "odd", "4800",
                                                           "even", "1200", "none", "100", "50"}));
    EXPECT_EQ(sendsOf(Text(command::readParameters)), 1u);  // the handshake's own query
    // Once connected, the session owes the instrument the command that returns it to work. Sending
    // that command clears the debt, and it must be the last thing sent.
    EXPECT_TRUE(session.owesWorkingCommand());
    EXPECT_FALSE(session.backToWorking());
    EXPECT_FALSE(session.owesWorkingCommand());
    EXPECT_EQ(channel.sent().back(), command::backToWorking);
}

TEST_F(PortSessionTest, AShortReplyIsAskedOnceMoreAndNeverReportedAsRead) {
    // Seven values instead of ten: the query goes out twice in all, the first one and a single
    // repeat, before the reply is reported as bad.
    instrument.values = "9600,none,2400,odd,4800,even,1200";
    const ConnectResult connected = session.connect();
    ASSERT_TRUE(connected.failure);
    EXPECT_EQ(connected.failure->kind, FailureKind::badReply);
    ASSERT_TRUE(connected.failure->badReply);
    EXPECT_EQ(connected.failure->badReply->problem, BadReply::Problem::fewValues);
    EXPECT_EQ(connected.failure->badReply->valuesCarried, 7u);
    EXPECT_EQ(sendsOf(Text(command::readParameters)), 2u);
    // The debt stands although connect failed, so a caller must still send the instrument back to
    // work after a bad reply.
    EXPECT_TRUE(session.owesWorkingCommand());
}

struct ReplyCase {
    std::string name;
    Text values;
    std::optional<std::size_t> badField;  // none: read, with `shown`
    Text shown;                           // the timeout and poll interval as read
};

// Takes WithParamInterface rather than TestWithParam, because the latter would bring in a second
// testing::Test base beside the one from PortSessionTest.
class ParameterReplyTest : public PortSessionTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ParameterReplyTest, IsReadAsTheWindowShowsItOrNotAtAll) {
    instrument.values = GetParam().values;
    const ConnectResult connected = session.connect();
    if (GetParam().badField) {
        ASSERT_TRUE(connected.failure);
        ASSERT_TRUE(connected.failure->badReply);
        EXPECT_EQ(connected.failure->badReply->problem, BadReply::Problem::unknownValue);
        EXPECT_EQ(connected.failure->badReply->field, *GetParam().badField);
        // A refused reply leaves no values to compare, so the case ends here.
        return;
    }
    ASSERT_FALSE(connected.failure);
    EXPECT_EQ(connected.instrument.values[8] + "," + connected.instrument.values[9],
              GetParam().shown);
}

// The number is the index of the bad value, counted from 0: "5o" is the tenth value, hence 9.
// Numbers outside the range are not refused but moved to its nearest end, so -3 is read as 0 and
// 20000 as 10000.
INSTANTIATE_TEST_SUITE_P(
    Replies, ParameterReplyTest,
    testing::Values(
        ReplyCase{"PollIntervalNotANumber", "9600,none,2400,odd,4800,even,1200,none,100,5o", 9, ""},
        ReplyCase{"TimeoutNotANumber", "9600,none,2400,odd,4800,even,1200,none,1s,50", 8, ""},
        ReplyCase{"ParityNoneOfThree", "9600,none,2400,odd,4800,mark,1200,none,100,50", 5, ""},
        ReplyCase{"BaudNoneOfNine", "9601,none,2400,odd,4800,even,1200,none,100,50", 0, ""},
        ReplyCase{"NumbersBeyondTheRangeAsTheGuardShowsThem",
                  "9600,none,2400,odd,4800,even,1200,none,-3,20000", std::nullopt, "0,10000"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PortSessionTest, AValueTheInstrumentDidNotTakeIsNamed) {
    instrument.takesWrites = false;  // acknowledged, but the old values kept
    const ConnectResult connected = session.connect();
    ASSERT_FALSE(connected.failure);
    Profile changes;
    changes.values[0] = "1200";
    changes.values[8] = "300";
    // The write carries all ten values: the two changes are laid over those read by connect, and
    // the other eight go out as they were. The read-back then differs at indexes 0 and 8 only, and
    // the write is not repeated.
    const WriteResult written = session.writeAndVerify(connected.instrument.values, changes);
    ASSERT_TRUE(written.failure);
    EXPECT_EQ(written.failure->kind, FailureKind::readBackDiffers);
    ASSERT_EQ(written.failure->differences.size(), 2u);
    EXPECT_EQ(written.failure->differences[0].field, 0u);
    EXPECT_EQ(written.failure->differences[0].written, "1200");
    EXPECT_EQ(written.failure->differences[0].readBack, "9600");
    EXPECT_EQ(written.failure->differences[1].field, 8u);
    EXPECT_EQ(session.writeState(), WriteState::writtenNotVerified);
    EXPECT_EQ(sendsOf("+++@@@AAA=1200,none,2400,odd,4800,even,1200,none,300,50\r\n"), 1u);
}

TEST_F(PortSessionTest, CtrlCDuringTheWriteSendsNothingMore) {
    const ConnectResult connected = session.connect();
    ASSERT_FALSE(connected.failure);
    // Set only after connect, so the handshake runs undisturbed. The prefix carries the new baud
    // rate, which makes it match the write and not a query.
    instrument.onCommand = [this](const Text& command) {
        if (command.starts_with("+++@@@AAA=1200,")) {
            stop = true;  // while the write's reply is awaited
        }
    };
    Profile changes;
    changes.values[0] = "1200";
    const std::size_t sentBefore = channel.sent().size();
    const WriteResult written = session.writeAndVerify(connected.instrument.values, changes);
    ASSERT_TRUE(written.failure);
    EXPECT_EQ(written.failure->kind, FailureKind::interrupted);
    // The write had already gone out when the stop came, so the state must say that the instrument
    // may hold new values nobody has read back.
    EXPECT_EQ(session.writeState(), WriteState::writtenNotVerified);
    EXPECT_EQ(channel.sent().size(), sentBefore + 1);  // the write, and nothing after it
}

TEST_F(PortSessionTest, AnInstrumentOutOfItsSettingWindowIsOwedNothing) {
    // A reply other than the expected one means setting mode was not entered, so there is nothing
    // to return from. The reply is kept with its line ending for the message.
    instrument.settingReply = "OK\r\n";
    const ConnectResult connected = session.connect();
    ASSERT_TRUE(connected.failure);
    EXPECT_EQ(connected.failure->kind, FailureKind::notInSettingMode);
    EXPECT_EQ(connected.failure->reply, "OK\r\n");
    EXPECT_FALSE(session.owesWorkingCommand());
}

// A busy port names another dualmaster program only when it was that
// program's claim that refused it.
TEST_F(PortSessionTest, ABusyPortTellsAClaimFromAnOpenPort) {
    channel.failOpensWith({Kind::portBusy, 16, "Device or resource busy", "/dev/ttyUSB0", 977});
    // Only the first open is refused. The claim on the port succeeds before it, so the failure is
    // busy without claimRefused.
    channel.refuseOpenNumber(1);
    ProbeStep probe = session.probe();
    ASSERT_TRUE(probe.failure);
    EXPECT_EQ(probe.failure->kind, FailureKind::portBusy);
    EXPECT_FALSE(probe.failure->claimRefused);

    // Gives up the session's own claim on port 7; otherwise the second claimant below could not
    // take it.
    session.release();
    testkit::InMemoryPortClaims otherProgram = claims.sameRegistry();
    // Held in a named variable because a temporary would be destroyed before the probe that has to
    // run into this claim.
    const ClaimResult held = otherProgram.claim(7);
    probe = session.probe();
    ASSERT_TRUE(probe.failure);
    EXPECT_EQ(probe.failure->kind, FailureKind::portBusy);
    EXPECT_TRUE(probe.failure->claimRefused);
}

}  // namespace
}  // namespace dm::cli
