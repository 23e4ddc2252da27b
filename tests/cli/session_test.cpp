// The session over the window's logic, with a scripted instrument: what the
// CLI concludes from the messages and the controls.
#include "session.hpp"

#include <gtest/gtest.h>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "interrupt.hpp"
#include "support/literals.hpp"

namespace dm::cli {
namespace {

using testkit::ScriptedReply;

// The ten values follow the prefix in index order, divided by commas. com1.baud comes first and is
// 9600, timeout is 100 and poll_interval 50; the later tests change single values of this reply.
const Text fullReply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";

// Lists a single port, COM3, in the form of a device name with the port in brackets. Choosing port
// 3 can therefore succeed and choosing port 4 cannot.
class ListedPorts final : public PortEnumerator {
public:
    std::vector<Text> presentFriendlyNames() override { return {"USB-SERIAL CH340 (COM3)"}; }
};

// Wires a real session to a fake serial line. The members are built in the order they are declared
// and destroyed in reverse, so what the platform is made from has to stay above it, and the
// session stays last.
class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        // The flag outlives a single test. If it were left set by the Ctrl+C test, the next
        // session would start out already interrupted.
        interruptRequest() = false;
        channel.answer(Text(command::enterSetting), ScriptedReply::of("+++@@@AAA=setting ok\r\n"));
        channel.answer(Text(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
        channel.answer(Text(command::readParameters), ScriptedReply::of(fullReply));
        channel.answer(Text(command::backToWorking), ScriptedReply::of("working ok\r\n"));
        // Covers commands without an answer of their own, above all the write, whose text depends
        // on the values. It acknowledges them without changing what a later read returns.
        channel.answerOthersWith(ScriptedReply::of("+++@@@AAA=ok\r\n"));
        session = std::make_unique<Session>(platform, console, false);
        // An empty step means success, here and throughout these tests. Without a port the tests
        // could not connect, so the setup stops at once.
        ASSERT_FALSE(session->choosePort(3));
    }
    void TearDown() override {
        // The session goes before the flag is cleared, so whatever it does while closing still
        // sees the state the test left.
        session.reset();
        interruptRequest() = false;
    }

    testkit::InMemoryWindow pump;  // only its event queue: the pump the channel delivers on
    testkit::FakeSerialChannel channel{pump};
    ListedPorts ports;
    SteadyPerformanceCounter counter;
    testkit::InMemoryPortClaims claims;
    CliPlatform platform{pump, channel, ports, counter, claims, nullptr};
    // The function hands the text back unchanged, with no conversion to another encoding.
    Console console{[](std::string_view text) { return std::string(text); }, false};
    std::unique_ptr<Session> session;
};

TEST_F(SessionTest, ConnectReadsTheTenValuesThroughTheHandshake) {
    ASSERT_FALSE(session->connect());
    EXPECT_EQ(session->shownValues(), (ParameterTexts{"9600", "none", "2400", "odd", "4800", "even",
                                                      "1200", "none", "100", "50"}));
    EXPECT_EQ(session->version(), "V1.00");
    session->disconnect();
    // Leaving has to put the instrument back to work, so this must be the last command on the line
    // and not merely one of those sent.
    EXPECT_EQ(channel.sent().back(), command::backToWorking);
}

TEST_F(SessionTest, AShortReplyNeverPassesForTheValuesTheControlsStillShow) {
    ASSERT_FALSE(session->connect());
    session->disconnect();
    // The next instrument answers with seven values: the controls keep the
    // last three of the one before, which must not be reported as read.
    channel.answer(Text(command::readParameters),
                   ScriptedReply::of("+++@@@AAA=9600,none,2400,odd,4800,even,1200\r\n"));
    // The controls still hold ten plausible values at this point, so looking at them alone would
    // suggest a good read. The failure has to come from counting the values in the reply; the
    // Chinese text searched for below says that there are only seven.
    const Step failure = session->connect();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ExitCode::instrumentSilent);
    EXPECT_NE(failure->message.find("只有7个值"), std::string::npos) << failure->message;
    // One more read was tried before giving up: one query for the first
    // connect, two for the second.
    EXPECT_EQ(
        std::count(channel.sent().begin(), channel.sent().end(), Text(command::readParameters)), 3);
}

TEST_F(SessionTest, AValueTheInstrumentDidNotTakeIsNamed) {
    ASSERT_FALSE(session->connect());
    Profile changes;
    // Only two of the ten values are changed, com1.baud and timeout. The command looked for at the
    // end carries all ten, with the other eight filled in from the last read, because the
    // instrument takes the values as one list.
    changes.values[0] = "1200";
    changes.values[8] = "300";
    // Acknowledged, but the instrument still holds its old values.
    const Step failure = session->writeAndVerify(changes);
    ASSERT_TRUE(failure);
    // The fake line answers the write with ok but repeats the old reply when it is read again. The
    // session must compare the two and name each difference: 1200 written and 9600 read back, 300
    // written and 100 read back. An acknowledgement alone does not count as verified.
    EXPECT_EQ(failure->code, ExitCode::readBackDiffers);
    EXPECT_NE(failure->message.find("com1.baud（写入1200，读回9600）"), std::string::npos)
        << failure->message;
    EXPECT_NE(failure->message.find("timeout（写入300，读回100）"), std::string::npos)
        << failure->message;
    EXPECT_EQ(session->writeState(), WriteState::writtenNotVerified);
    EXPECT_NE(std::find(channel.sent().begin(), channel.sent().end(),
                        "+++@@@AAA=1200,none,2400,odd,4800,even,1200,none,300,50\r\n"),
              channel.sent().end());
}

TEST_F(SessionTest, TheRangeGuardRunsOnTheValuesSet) {
    ASSERT_FALSE(session->connect());
    channel.answer(
        Text(command::readParameters),
        ScriptedReply::of("+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,-3,20000\r\n"));
    // The new reply is used only when the values are read again, so the test disconnects and
    // connects once more. A timeout of -3 is raised to 0 and an interval of 20000 is lowered to
    // 10000, and neither makes the connection fail.
    session->disconnect();
    ASSERT_FALSE(session->connect());
    EXPECT_EQ(session->shownValues()[8], "0");
    EXPECT_EQ(session->shownValues()[9], "10000");
}

TEST_F(SessionTest, AValueTheWindowCannotShowIsNoRead) {
    // Each reply has all ten values but one that cannot be used: a letter o in place of a zero, a
    // letter after a digit, and a parity outside the known three. Unlike a number out of range,
    // these are not corrected; the connection fails and the message names the key.
    const std::vector<std::pair<Text, std::string>> replies = {
        {"+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,5o\r\n", "poll_interval"},
        {"+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,1s,50\r\n", "timeout"},
        {"+++@@@AAA=9600,none,2400,odd,4800,mark,1200,none,100,50\r\n", "com3.parity"},
    };
    for (const auto& [reply, key] : replies) {
        channel.answer(Text(command::readParameters), ScriptedReply::of(reply));
        const Step failure = session->connect();
        ASSERT_TRUE(failure) << key;
        EXPECT_EQ(failure->code, ExitCode::instrumentSilent);
        EXPECT_NE(failure->message.find(key + "不是可识别的值"), std::string::npos)
            << failure->message;
        // Ends this attempt so that the next reply is met by a fresh connection.
        session->disconnect();
    }
}

TEST_F(SessionTest, CtrlCDuringTheWriteSendsNothingMore) {
    ASSERT_FALSE(session->connect());
    // Counted after connecting, so that the handshake and the first read are left out of the
    // comparison at the end.
    const std::size_t sentBefore = channel.sent().size();
    channel.answerOthersWith(std::nullopt);
    channel.respondWith([](const Text& command) -> std::optional<ScriptedReply> {
        // The write carries "1200,none" for the first port, while the read command holds no values
        // and does not match. The interrupt is raised before the reply is returned, so the command
        // is already on the line but its answer has not yet been handled.
        if (command.find("1200,none") != Text::npos) {
            requestInterrupt();  // Ctrl+C while the write's reply is awaited
        }
        return ScriptedReply::of("+++@@@AAA=ok\r\n");
    });
    Profile changes;
    changes.values[0] = "1200";
    const Step failure = session->writeAndVerify(changes);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ExitCode::interrupted);
    // The command went out but was never read back, so the state must admit that the instrument
    // may have changed.
    EXPECT_EQ(session->writeState(), WriteState::writtenNotVerified);
    // After an interrupt even the usual command to go back to work is held back, so the count
    // rises by one, for the write alone.
    session->disconnect();
    EXPECT_EQ(channel.sent().size(), sentBefore + 1);  // the write, and nothing after it
}

TEST_F(SessionTest, APortNotInTheListIsMissing) {
    // COM3 was chosen in the setup, and that must not hide that COM4 is absent. The message names
    // the port that was asked for.
    const Step failure = session->choosePort(4);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ExitCode::portProblem);
    EXPECT_NE(failure->message.find("COM4"), std::string::npos);
}

}  // namespace
}  // namespace dm::cli
