// dualmaster-cli run whole, as main runs it, on the scripted channel: the
// in-memory window's queue as the event pump and claims kept in memory. Each
// case is a way the line can go wrong while a run is under way, with what the
// program must then do and say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "buildinfo/build_info.hpp"
#include "cli_app.hpp"
#include "command_line_run.hpp"
#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "interrupt.hpp"
#include "link/command_protocol.hpp"
#include "scripted_instrument.hpp"

namespace dm::cli {
namespace {

using testkit::FakeSerialChannel;
using testkit::InMemoryPortClaims;
using testkit::ScriptedReply;
using Kind = ChannelError::Kind;

// Drives the whole program against fakes and then judges the exit code, the two output streams and
// the commands that reached the channel. The fixture wires a fake channel, a scripted instrument,
// a changing port list and in-memory claims into one CliPlatform, and they live as long as the
// case. A table row arranges its fault before the run, or hooks the instrument's onCommand so that
// the fault strikes in mid-session. The single cases after the table cover JSON, quiet and verbose
// output and the commands that open no port. This number has to agree with the COM7 in the
// arguments.
constexpr std::int32_t port = 7;

// The port list as the platform gives it: a port below ours comes and goes
// between every two looks, as a USB adapter plugged in elsewhere does.
class ChangingPorts final : public PortEnumerator {
public:
    // While this is set the call counter stands still, so the list no longer alternates.
    std::optional<std::vector<Text>> fixed;  // set: these, every time

    std::vector<Text> presentFriendlyNames() override {
        if (fixed) {
            return *fixed;
        }
        // The first look counts 1 and gives two ports, with ours at index 1; the second counts 2
        // and gives three, with ours at index 2. Code that remembered a position from the first
        // look would land on COM5 in the second, so only the port number is fit to be carried
        // over.
        if (++calls_ % 2 == 0) {
            return {"Other (COM3)", "Station 2 (COM5)", "Ours (COM7)"};
        }
        return {"Station 2 (COM5)", "Ours (COM7)"};
    }

private:
    int calls_ = 0;
};

// Its members are open to the cases of the tables below.
class CliProgramTest : public testing::Test {
public:
    // The request is reached through a free function and outlives a fixture. It is cleared at both
    // ends, so no case starts with an interrupt pending or leaves one to the next.
    CliProgramTest() { interruptRequest() = false; }
    ~CliProgramTest() override { interruptRequest() = false; }

    // Platform and console go in by reference. A second run in the same case therefore meets the
    // instrument, claims and channel as the first one left them.
    Outcome run(const std::vector<std::string>& arguments) {
        return runCommandLine(arguments, platform, console);
    }

    // Compares the whole text of a command, line ending included, and counts over all runs of the
    // case so far.
    std::size_t sendsOf(const Text& command) const {
        return static_cast<std::size_t>(
            std::count(channel.sent().begin(), channel.sent().end(), command));
    }
    // Knows a settings write by its first value, so it sees only writes that set com1.baud to
    // 1200, as the cases here do. A case that writes another baud needs another prefix.
    bool anyWriteSent() const {
        return std::any_of(channel.sent().begin(), channel.sent().end(),
                           [](const Text& text) { return text.starts_with("+++@@@AAA=1200,"); });
    }
    // Every open from now on fails, as for an unplugged adapter.
    void unplug() {
        // In order: the kind, the system's error code, its words, the device path and the process
        // holding the port, here left empty. The messages expected below quote the code, words and
        // path.
        channel.failOpensWith(
            {Kind::noSuchPort, 2, "No such file or directory", "/dev/ttyUSB0", {}});
        channel.refuseEveryOpen(true);
    }
    // Unplugged after the n-th `command`, whose reply still arrives.
    void unplugAfter(const Text& command, int n = 1) {
        // The count lives in the closure, hence the mutable lambda. With n = 2 the first match
        // only raises seen to 1 and the second cuts the line; later matches go past n and do
        // nothing. This takes over the instrument's single onCommand hook, so a case cannot
        // combine it with a hook of its own.
        instrument.onCommand = [this, command, n, seen = 0](const Text& sent) mutable {
            if (sent == command && ++seen == n) {
                unplug();
            }
        };
    }

    // The order of these members matters: the channel is built on the pump, the instrument on the
    // channel, and the platform refers to all of them. Members are built from top to bottom and
    // destroyed in reverse, so none refers to one already gone.
    testkit::InMemoryWindow pump;  // its event queue delivers the channel's bytes
    FakeSerialChannel channel{pump};
    ScriptedInstrument instrument{channel};
    ChangingPorts ports;
    InMemoryPortClaims claims;
    // Shares the registry of claims, so a port held through one is refused through the other. It
    // plays the second program.
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    // Keeps the other program's claim in the fixture, so that it outlasts the arrange function
    // that made it and still stands during the run.
    ClaimResult heldByOtherProgram;
    // Device paths and the link folder's problem are left at their defaults; a case that needs
    // them sets them before it calls run.
    CliPlatform platform{
        .link = {.channel = channel, .pump = pump, .counter = pump.counter(), .claims = claims},
        .ports = ports};
    // The function hands text back unchanged, so the expected strings can be compared with the
    // output byte for byte.
    Console console{[](std::string_view text) { return std::string(text); }, false};
};

// One row of the table: what to type, how the line goes wrong, and what the program must then
// return, say and leave behind.
struct LineFault {
    std::string name;
    std::vector<std::string> arguments;
    // Called without a test for null, so a row with nothing to arrange still passes an empty
    // lambda.
    std::function<void(CliProgramTest&)> arrange;
    int exitCode;
    std::string says;       // on standard error
    std::string neverSays;  // on standard error; empty: no check
    // May be null, when the exit code and the message say enough.
    std::function<void(CliProgramTest&, const Outcome&)> check;
};

class LineFaultTest : public CliProgramTest, public testing::WithParamInterface<LineFault> {};

// The fault is arranged on the same fixture that runs the line, so the check afterwards can read
// the channel's records. The checks go on after a mismatch, so one failure shows all that differs.
TEST_P(LineFaultTest, EndsAsTheLineLeftIt) {
    const LineFault& fault = GetParam();
    fault.arrange(*this);
    const Outcome outcome = run(fault.arguments);
    EXPECT_EQ(outcome.exitCode, fault.exitCode) << outcome.err;
    // An empty text is found at position 0, so a row with an empty says accepts any error output.
    EXPECT_NE(outcome.err.find(fault.says), std::string::npos) << outcome.err;
    // Here the guard is needed: an empty text would be found in any output, and the row would
    // fail.
    if (!fault.neverSays.empty()) {
        EXPECT_EQ(outcome.err.find(fault.neverSays), std::string::npos) << outcome.err;
    }
    if (fault.check) {
        fault.check(*this, outcome);
    }
}

// A write sends this query twice: once before the settings go out, and once more to read them
// back. Which of the two a case counts to decides whether the fault falls before or after the
// write.
const Text readQuery(command::readParameters);
const std::vector<std::string> writeOneValue{"write", "COM7", "com1.baud=1200"};

// Exit code 2 stands in these rows for a run that stopped before its values were read or written.
// Code 5 is for one that got that far but could not send the command back to working mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFaultTest,
    testing::Values(
        LineFault{"PortListChangesBetweenListingAndOpen",
                  {"read", "COM7"},
                  [](CliProgramTest&) {},
                  0,
                  "",
                  "",
                  [](CliProgramTest& test, const Outcome&) {
                      // Every open was of the port named, none of another that
                      // took its place in the list.
                      const auto& opens = test.channel.openRecords();
                      // Without any open the loop below would pass having checked nothing.
                      ASSERT_FALSE(opens.empty());
                      for (const auto& open : opens) {
                          EXPECT_EQ(open.settings.portNumber, port);
                      }
                  }},
        LineFault{"APortThatIsGoneIsMissing",
                  {"read", "COM7"},
                  [](CliProgramTest& test) { test.unplug(); },
                  2,
                  "串口COM7不存在（/dev/ttyUSB0：No such file or directory（错误码2））",
                  "",
                  nullptr},
        LineFault{"ReopenFailsBeforeTheWrite", writeOneValue,
                  [](CliProgramTest& test) { test.unplugAfter(readQuery); }, 2, "参数未写入仪表",
                  "已写入",
                  [](CliProgramTest& test, const Outcome&) { EXPECT_FALSE(test.anyWriteSent()); }},
        LineFault{"TheChannelRefusesTheWrite",
                  {"-v", "write", "COM7", "com1.baud=1200"},
                  [](CliProgramTest& test) {
                      // The refusal is switched on only when the query arrives, so entering the
                      // setting mode and asking for the values still succeed and the next thing
                      // sent is the write. The refused text shows how a write is made up: the
                      // first baud is the argument's 1200, while the other values, such as COM2's
                      // 2400, are those the instrument already had.
                      test.instrument.onCommand = [&test](const Text& command) {
                          if (command == readQuery) {
                              test.channel.failSendsWith(
                                  ChannelError{Kind::writeTimedOut, 62, "Timer expired", "", {}});
                          }
                      };
                  },
                  2,
                  "未发出 \"+++@@@AAA=1200,none,2400,odd,4800,even,1200,none,100,50\\r\\n\"："
                  "Timer expired（错误码62）",
                  "已写入",
                  [](CliProgramTest&, const Outcome& outcome) {
                      // -v shows a command as sent only once the channel took it.
                      EXPECT_EQ(outcome.err.find("发送 \"+++@@@AAA=1200"), std::string::npos)
                          << outcome.err;
                      // A refused send means the instrument kept its old values, and the person
                      // has to be told so.
                      EXPECT_NE(outcome.err.find("参数未写入仪表"), std::string::npos);
                  }},
        LineFault{"InstrumentGoneBeforeTheWorkingCommandOfARead",
                  {"read", "COM7"},
                  [](CliProgramTest& test) { test.unplugAfter(readQuery); },
                  5,
                  "COM7：返回工作模式的命令没有发出（/dev/ttyUSB0：the session's device fake "
                  "device 1 is gone from COM7 (No such file or directory)（错误码2））",
                  "",
                  [](CliProgramTest& test, const Outcome& outcome) {
                      // The command was never handed over, which is why the message says it was
                      // not sent and not that it went unanswered.
                      EXPECT_EQ(test.sendsOf(Text(command::backToWorking)), 0u);
                      // What was read is still shown.
                      EXPECT_NE(outcome.out.find("COM2波特率：2400"), std::string::npos);
                  }},
        LineFault{"InstrumentGoneBeforeTheWorkingCommandOfAWrite", writeOneValue,
                  [](CliProgramTest& test) { test.unplugAfter(readQuery, 2); }, 5,
                  "返回工作模式的命令没有发出", "",
                  [](CliProgramTest& test, const Outcome& outcome) {
                      // Cutting the line at the second query lets the write and its check finish.
                      // Success on standard output and exit code 5 then belong together: the
                      // values are in, only the way back to working mode is missing.
                      EXPECT_TRUE(test.anyWriteSent());
                      EXPECT_EQ(test.sendsOf(Text(command::backToWorking)), 0u);
                      EXPECT_NE(outcome.out.find("设置成功，读回核对一致"), std::string::npos);
                  }},
        LineFault{
            "AnotherDualmasterProgramHoldsThePort",
            {"read", "COM7"},
            [](CliProgramTest& test) { test.heldByOtherProgram = test.otherProgram.claim(port); },
            2,
            "另一个dualmaster程序（进程4242）正在使用COM7",
            "",
            [](CliProgramTest& test, const Outcome&) {
                // The claim comes before the open, so a refused run neither opens the port nor
                // sends a byte to an instrument another program is talking to.
                EXPECT_TRUE(test.channel.sent().empty());
                EXPECT_EQ(test.channel.opens(), 0);
            }},
        LineFault{
            "AnotherDualmasterProgramHoldsThePortInEnglish",
            {"--lang", "en", "read", "COM7"},
            [](CliProgramTest& test) { test.heldByOtherProgram = test.otherProgram.claim(port); },
            2,
            "error: another dualmaster program (process 4242) is working on COM7",
            "",
            nullptr},
        LineFault{"ASecondProgramBetweenExchangesWhileWaiting",
                  {"write", "COM7", "com1.baud=1200", "--wait", "10"},
                  [](CliProgramTest& test) {
                      // The instrument leaves two setting commands unanswered, so the run has to
                      // use its --wait time and try again.
                      test.instrument.settingCommandsIgnored = 2;
                      // Runs at each command the instrument receives, so the claim is tested
                      // during the retries as well as in the session that follows.
                      test.instrument.onCommand = [&test](const Text&) {
                          // Between this run's exchanges the port is closed:
                          // only its claim keeps another program off it.
                          EXPECT_TRUE(test.otherProgram.claim(port).refused);
                      };
                  },
                  0,
                  "",
                  "",
                  [](CliProgramTest& test, const Outcome&) {
                      // Two ignored, the third answered: the connect goes on from it.
                      EXPECT_EQ(test.sendsOf(Text(command::enterSetting)), 3u);
                      EXPECT_TRUE(test.otherProgram.claim(port).held);  // released at the end
                  }}),
    [](const auto& info) { return info.param.name; });

TEST_F(CliProgramTest, PortsShowNamesAndPathsWithTheirControlCharactersEscaped) {
    // A tab would split the name into two columns and the escape sequence would clear a terminal,
    // so both make good test input. The hex escape ends at the bracket, which is not a hex digit.
    ports.fixed = {"USB\tSerial\x1b[2J (COM100)"};
    platform.devicePathOf = [](std::int32_t) {
        return std::optional<std::string>("/dev/tty\nUSB0");
    };
    platform.linkFolderProblem = "/run/user/1000/dualmaster/ports belongs to another user";
    const Outcome outcome = run({"ports"});
    EXPECT_EQ(outcome.exitCode, 0);
    // The tabs between the three fields are real ones, while those inside a field are escaped, so
    // a line can still be split at its tabs. Tab becomes \x09, escape \x1b and newline \x0a.
    EXPECT_EQ(outcome.out, "COM100\tUSB\\x09Serial\\x1b[2J (COM100)\t/dev/tty\\x0aUSB0\n");
    EXPECT_NE(outcome.err.find("已忽略每用户串口链接文件夹：/run/user/1000/dualmaster/ports "
                               "belongs to another user"),
              std::string::npos)
        << outcome.err;
}

TEST_F(CliProgramTest, VerboseSaysWhatTheRunCannotRelyOn) {
    // A folder that is ignored is only a remark: the read goes on without it and still ends with
    // 0.
    platform.linkFolderProblem = "the folder is writable by others";
    const Outcome outcome = run({"-v", "--lang", "en", "read", "COM7"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("the per-user port link folder is ignored: the folder is writable "
                               "by others"),
              std::string::npos)
        << outcome.err;
    // The doubled backslashes stand for the printed escapes, so a command's line ending shows as
    // letters and does not break the line.
    EXPECT_NE(outcome.err.find("sent \"+++@@@AAA=setting\\r\\n\""), std::string::npos)
        << outcome.err;
}

// With --json, standard output holds one JSON document: the values, or the
// failure object, never both.
TEST_F(CliProgramTest, AFailureWithJsonIsOneObjectOnStandardOutput) {
    unplugAfter(readQuery);  // the read succeeds, the working command cannot go out
    const Outcome read = run({"read", "COM7", "--json"});
    EXPECT_EQ(read.exitCode, 5) << read.err;
    const auto object = nlohmann::json::parse(read.out);  // one document, or it throws
    EXPECT_EQ(object["error"], "working_not_sent");
    EXPECT_EQ(object["exit_code"], 5);
    EXPECT_EQ(object["port"], "COM7");
    EXPECT_NE(object["message"].get<std::string>().find("返回工作模式的命令没有发出"),
              std::string::npos);
    // The state tells how far a write got, so a failed read has none.
    EXPECT_FALSE(object.contains("state"));
    // No --lang is given, so this message is in Chinese.
    EXPECT_NE(read.err.find("错误：COM7："), std::string::npos) << read.err;  // a person's too
}

TEST_F(CliProgramTest, AWriteThatFailsWithJsonSaysHowFarItGot) {
    // The first query comes before the settings go out, so the instrument is gone with nothing
    // written: hence exit code 2 and the state not_written.
    unplugAfter(readQuery);
    const Outcome write = run({"--lang", "en", "write", "COM7", "com1.baud=1200", "--json"});
    EXPECT_EQ(write.exitCode, 2) << write.err;
    const auto object = nlohmann::json::parse(write.out);
    // Gone after the handshake: the instrument was unplugged, not a port never there.
    EXPECT_EQ(object["error"], "unplugged");
    EXPECT_EQ(object["state"], "not_written");
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with these words.
    EXPECT_EQ(object["message"].get<std::string>().rfind(
                  "the instrument on COM7 was unplugged or replaced in mid-session", 0),
              0u)
        << object;
}

TEST_F(CliProgramTest, AWriteWithJsonPrintsTheValuesReadBack) {
    const Outcome write = run({"write", "COM7", "com1.baud=1200", "--json"});
    // A failure is a JSON object too, so it would parse below and only confuse the checks on the
    // values.
    ASSERT_EQ(write.exitCode, 0) << write.err;
    const auto profile = nlohmann::json::parse(write.out);
    // The baud comes out as a number, though it was typed as text. The interval and version
    // checked next were not on the command line: they come from the instrument.
    EXPECT_EQ(profile["com1.baud"], 1200);
    EXPECT_EQ(profile["poll_interval"], 50);
    EXPECT_EQ(profile["version"], "V1.00");
}

TEST_F(CliProgramTest, QuietLeavesOutTheRemarksButNotTheResults) {
    // The three runs share one instrument: the 1200 written here is what the next run reads, and
    // the last one finds the port gone.
    const Outcome write = run({"--quiet", "write", "COM7", "com1.baud=1200"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "");
    EXPECT_EQ(write.err, "");
    // The values are what a read is for, so quiet must not hold them back; the same goes for the
    // error further down.
    const Outcome read = run({"-q", "read", "COM7"});
    EXPECT_NE(read.out.find("COM1波特率：1200\n"), std::string::npos) << read.out;
    unplug();
    const Outcome failed = run({"-q", "read", "COM7"});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_NE(failed.err.find("错误：串口COM7不存在"), std::string::npos) << failed.err;
}

TEST_F(CliProgramTest, CheckPrintsTheCanonicalProfileAndTouchesNoPort) {
    const auto profile =
        std::filesystem::temp_directory_path() /
        ("cli-check-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         ".json");
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the program opens it. The text starts with a UTF-8 byte order mark, has
    // its keys out of order and gives its numbers as strings.
    std::ofstream(profile) << "\xef\xbb\xbf{\"timeout\": \"0300\", \"com2.parity\": \"odd\",\n"
                              "  \"com1.baud\": \"9600\", \"version\": \"V1.00\"}";
    const Outcome outcome = run({"check", profile.string()});
    // Removed before the checks, so a failed one leaves no file behind.
    std::filesystem::remove(profile);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Canonical means a fixed key order with version first, numbers without quotes and only the
    // keys that were given. The string 0300 comes out as 300, so the leading zero does not make it
    // octal.
    EXPECT_EQ(outcome.out,
              "{\n  \"version\": \"V1.00\",\n  \"com1.baud\": 9600,\n  \"com2.parity\": "
              "\"odd\",\n  \"timeout\": 300\n}\n");
    EXPECT_EQ(channel.opens(), 0);
}

TEST_F(CliProgramTest, VersionNamesTheProgramItsVersionAndCommit) {
    const Outcome outcome = run({"--version"});
    EXPECT_EQ(outcome.exitCode, 0);
    // The expected line is built from the same build information the program uses, so the test
    // holds for any version. Equality also rules out any further output.
    EXPECT_EQ(outcome.out, "dualmaster-cli " + buildinfo::versionLine() + "\n");
    EXPECT_EQ(channel.opens(), 0);
}

TEST_F(CliProgramTest, AnUnknownLanguageIsBadUsage) {
    const Outcome outcome = run({"--lang", "fr", "read", "COM7"});
    EXPECT_EQ(outcome.exitCode, 1);
    // With no usable language chosen, the complaint is in Chinese, as in the other runs without
    // --lang.
    EXPECT_NE(outcome.err.find("语言“fr”无效"), std::string::npos) << outcome.err;
    EXPECT_TRUE(channel.sent().empty());
}

}  // namespace
}  // namespace dm::cli
