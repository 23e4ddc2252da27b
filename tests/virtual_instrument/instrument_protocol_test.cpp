/*
 * Feeds command bytes to InstrumentProtocol and checks what it would put on the line. The time is
 * an argument of each receive call, so windows are tested without waiting. receive returns one
 * exchange per finished line, whose reply is a list of send, pause and hang-up steps that lineOf
 * flattens into one string. Mode, values and a half-received line carry over between calls, so
 * setting has to come before a command that should be answered. The fault tests give the protocol
 * a Config that distorts its replies.
 */
#include "instrument_protocol.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace dm::instrument {
namespace {

using std::chrono::milliseconds;

// The ten values of an unchanged instrument: four pairs of speed and parity, then two numbers.
// Tests compare against it to show that a refused write left no trace.
constexpr const char* defaultParameterReply =
    "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n";

// Everything the reply puts on the line, pauses and hang-ups spelled out.
std::string lineOf(const std::vector<Action>& reply) {
    // Sending a, pausing 120 ms and sending b gives a<120>b, so one string comparison covers
    // bytes, pauses and their order.
    std::string line;
    for (const Action& step : reply) {
        switch (step.kind) {
            case Action::Kind::send:
                line += step.bytes;
                break;
            case Action::Kind::pause:
                line += "<" + std::to_string(step.pause.count()) + ">";
                break;
            case Action::Kind::hangUp:
                line += "<hang-up>";
                break;
        }
    }
    return line;
}

class Instrument : public testing::Test {
protected:
    std::string answer(const std::string& command, milliseconds at = milliseconds(100)) {
        const auto exchanges = protocol.receive(command, at);
        EXPECT_EQ(exchanges.size(), 1u) << command;
        return exchanges.empty() ? "<none>" : lineOf(exchanges.front().reply);
    }
    // Replaces the whole protocol object, so mode, values and any partial line start afresh; call
    // it before the first command.
    Instrument& configured(Config config) {
        protocol = InstrumentProtocol(std::move(config));
        return *this;
    }
    InstrumentProtocol protocol{Config{}};
};

TEST_F(Instrument, SessionFromSettingToWorking) {
    EXPECT_EQ(protocol.mode(), Mode::working);
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n"), "+++@@@AAA=setting ok\r\n");
    EXPECT_EQ(protocol.mode(), Mode::setting);
    EXPECT_EQ(answer("+++@@@AAA=Ver\r\n"), "V1.00\r\n");
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"), defaultParameterReply);
    EXPECT_EQ(answer("+++@@@AAA=1200,odd,2400,even,4800,none,230400,none,0,10000\r\n"),
              "+++@@@AAA=ok\r\n");
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"),
              "+++@@@AAA=1200,odd,2400,even,4800,none,230400,none,0,10000\r\n");
    EXPECT_EQ(answer("+++@@@AAA=working\r\n"), "+++@@@AAA=working ok\r\n");
    EXPECT_EQ(protocol.mode(), Mode::working);
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"), "") << "working mode answers no setup command";
}

TEST_F(Instrument, WorkingModeAnswersOnlyTheSettingCommand) {
    for (const char* command : {"+++@@@AAA=Ver\r\n", "+++@@@AAA=?\r\n", "+++@@@AAA=working\r\n",
                                "+++@@@AAA=1200,odd,2400,even,4800,none,9600,none,5,6\r\n"}) {
        EXPECT_EQ(answer(command), "") << command;
    }
    EXPECT_EQ(protocol.values()[0], "9600");
}

TEST_F(Instrument, SettingWindowClosesAfterPowerUp) {
    // The window excludes its end: closed at 5000 ms, open at 4999. The second call goes back in
    // time, which works because the time given with a command decides.
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n", milliseconds(5000)), "");
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n", milliseconds(4999)), "+++@@@AAA=setting ok\r\n");
    // Once in setting mode the device stays there: a second connect works.
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n", milliseconds(60000)), "+++@@@AAA=setting ok\r\n");
    answer("+++@@@AAA=working\r\n", milliseconds(60000));
    // After working, the closed window counts again: the same command at the same time was
    // accepted while the mode was still setting.
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n", milliseconds(60000)), "");
}

TEST_F(Instrument, SettingWindowOfZeroNeverCloses) {
    Config config;
    config.settingWindow = milliseconds(0);
    configured(config);
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n", milliseconds(3'600'000)), "+++@@@AAA=setting ok\r\n");
}

TEST_F(Instrument, WritesThatAreNotTenKnownValuesChangeNothing) {
    answer("+++@@@AAA=setting\r\n");
    // One departure at a time: nine values, eleven, an empty one, an unknown speed, parity in
    // capitals, 10001, a negative number, and a command word in capitals. In setting mode these
    // get an error reply, where working mode stays silent.
    for (const char* command :
         {"+++@@@AAA=1200,odd,2400,even,4800,none,9600,none,5\r\n",
          "+++@@@AAA=1200,odd,2400,even,4800,none,9600,none,5,6,7\r\n",
          "+++@@@AAA=1200,,2400,even,4800,none,9600,none,5,6\r\n",
          "+++@@@AAA=1300,odd,2400,even,4800,none,9600,none,5,6\r\n",
          "+++@@@AAA=1200,ODD,2400,even,4800,none,9600,none,5,6\r\n",
          "+++@@@AAA=1200,odd,2400,even,4800,none,9600,none,10001,6\r\n",
          "+++@@@AAA=1200,odd,2400,even,4800,none,9600,none,5,-6\r\n", "+++@@@AAA=SETTING\r\n"}) {
        EXPECT_EQ(answer(command), "+++@@@AAA=error\r\n") << command;
    }
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"), defaultParameterReply);
}

TEST_F(Instrument, AReadBackOfItsOwnAnswersOnceAWriteWasTaken) {
    Config config;
    config.readBack = {"9600", "none",   "19200", "even",  "38400",
                       "odd",  "115200", "none",  "99999", "-7"};
    configured(config);
    answer("+++@@@AAA=setting\r\n");
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"), defaultParameterReply) << "before a write: its values";
    // A valid write that differs from the defaults in its last two values, 10000 and 0. The answer
    // then is neither these nor the defaults but the configured read-back.
    answer("+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,10000,0\r\n");
    EXPECT_EQ(answer("+++@@@AAA=?\r\n"),
              "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,99999,-7\r\n");
}

TEST_F(Instrument, FramesCommandsAtTheLineEndWhateverTheChunks) {
    auto exchanges = protocol.receive("+++@@@AAA=set", milliseconds(0));
    EXPECT_TRUE(exchanges.empty());
    exchanges = protocol.receive("ting\r", milliseconds(0));
    EXPECT_TRUE(exchanges.empty());
    // The first byte completes the split line end, and the trailing +++ stays pending: three
    // exchanges, not four.
    exchanges = protocol.receive("\nabc\r\n+++@@@AAA=Ver\r\n+++", milliseconds(0));
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_EQ(exchanges[0].command, "+++@@@AAA=setting\r\n");
    EXPECT_EQ(lineOf(exchanges[1].reply), "") << "free text is no command";
    EXPECT_EQ(exchanges[1].command, "abc\r\n");
    EXPECT_EQ(lineOf(exchanges[2].reply), "V1.00\r\n");
}

TEST_F(Instrument, OverlongLineIsDropped) {
    // One byte too many without a line end already yields an exchange, with no reply. The
    // discarded bytes must not stick to the next command, or setting would not be recognised.
    const auto exchanges = protocol.receive(std::string(longestLine + 1, 'x'), milliseconds(0));
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_TRUE(exchanges[0].reply.empty());
    EXPECT_EQ(answer("+++@@@AAA=setting\r\n"), "+++@@@AAA=setting ok\r\n");
}

struct FaultCase {
    const char* name;
    Config config;
    const char* command;  // after the setting command
    std::string line;
};

Config withFault(Fault fault) {
    Config config;
    config.fault = fault;
    return config;
}

class InstrumentFault : public testing::TestWithParam<FaultCase> {};

TEST_P(InstrumentFault, ShapesTheReply) {
    const FaultCase& fault = GetParam();
    InstrumentProtocol protocol(fault.config);
    // Setting mode has to be reached under the fault as well, or the second command would get no
    // answer to shape.
    protocol.receive("+++@@@AAA=setting\r\n", milliseconds(0));
    const auto exchanges = protocol.receive(fault.command, milliseconds(0));
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(lineOf(exchanges[0].reply), fault.line);
}

// The length is given because the bytes start with a zero, where a plain C string would end.
const std::string garbage("\x00\xff\x80\x1b~?\x7f\x00", 8);

// The default reply is 63 bytes, so the long burst adds 237 # characters to reach 300. Few values
// keeps seven of ten, and the gap and the hang-up both fall after the fourth value's comma.
INSTANTIATE_TEST_SUITE_P(
    Faults, InstrumentFault,
    testing::Values(FaultCase{"NoPrefix", withFault(Fault::noPrefix), "+++@@@AAA=?\r\n",
                              "9600,none,19200,even,38400,odd,115200,none,1000,200\r\n"},
                    FaultCase{"FewValues", withFault(Fault::fewValues), "+++@@@AAA=?\r\n",
                              "+++@@@AAA=9600,none,19200,even,38400,odd,115200\r\n"},
                    FaultCase{"LongBurst", withFault(Fault::longBurst), "+++@@@AAA=?\r\n",
                              defaultParameterReply +
                                  std::string(300 - std::strlen(defaultParameterReply), '#')},
                    FaultCase{
                        "Gap", withFault(Fault::gap), "+++@@@AAA=?\r\n",
                        "+++@@@AAA=9600,none,19200,even,<120>38400,odd,115200,none,1000,200\r\n"},
                    FaultCase{"HangUp", withFault(Fault::hangUp), "+++@@@AAA=?\r\n",
                              "+++@@@AAA=9600,none,19200,even,<hang-up>"},
                    FaultCase{"GarbageBeforeEveryReply", withFault(Fault::garbage),
                              "+++@@@AAA=Ver\r\n", garbage + "V1.00\r\n"},
                    FaultCase{"GapLeavesOtherRepliesWhole", withFault(Fault::gap),
                              "+++@@@AAA=Ver\r\n", "V1.00\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(InstrumentFaults, OkToSettingKeepsWorkingMode) {
    InstrumentProtocol protocol(withFault(Fault::okToSetting));
    const auto exchanges =
        protocol.receive("+++@@@AAA=setting\r\n+++@@@AAA=Ver\r\n", milliseconds(0));
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(lineOf(exchanges[0].reply), "OK\r\n");
    EXPECT_EQ(lineOf(exchanges[1].reply), "");
    EXPECT_EQ(protocol.mode(), Mode::working);
}

TEST(InstrumentFaults, SilentAnswersNothingButStillFramesCommands) {
    InstrumentProtocol protocol(withFault(Fault::silent));
    const auto exchanges =
        protocol.receive("+++@@@AAA=setting\r\n+++@@@AAA=?\r\n", milliseconds(0));
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_TRUE(exchanges[0].reply.empty());
    EXPECT_TRUE(exchanges[1].reply.empty());
}

TEST(Escaped, ShowsControlAndHighBytes) {
    // The explicit length of 17 takes in the zero byte and the three characters after it.
    EXPECT_EQ(escaped(std::string("+++@@@AAA=?\r\n\0\xff\"\\", 17)),
              "+++@@@AAA=?\\r\\n\\x00\\xff\\\"\\\\");
}

}  // namespace
}  // namespace dm::instrument
