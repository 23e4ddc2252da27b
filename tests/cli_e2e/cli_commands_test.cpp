// ports, read and write against the virtual instrument, the wait for its
// power-up, and Ctrl+C.
#include <chrono>

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The backslashes are literal: receivedCommands() gives the line end as the four characters \r\n,
// so a constant with a real carriage return and line feed would not match.
const std::string setting = "+++@@@AAA=setting\\r\\n";
const std::string working = "+++@@@AAA=working\\r\\n";

// The machine may have other ports, so the entry is looked up by number and the rest of the list
// is left alone.
TEST_F(CliTest, PortsListsTheInstrumentWithItsDevice) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const CliRun result = run({"ports", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Without this flag an empty list would pass, as the checks in the loop would not run at all.
    bool found = false;
    for (const Json& entry : Json::parse(result.out)) {
        if (entry["number"] == port) {
            found = true;
            EXPECT_EQ(entry["port"], portName());
            EXPECT_EQ(entry["device"], instrument->terminalPath());
        }
    }
    EXPECT_TRUE(found) << result.out;
}

// The first and the last command are what matter here: setting mode is entered before anything
// else, and the working command closes the session.
TEST_F(CliTest, ReadPrintsTheProfileAndLeavesTheInstrumentWorking) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const CliRun result = run({"read", portName(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out), instrumentDefaults());
    const auto commands = receivedCommands(*instrument);
    // ASSERT and not EXPECT, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), setting);
    EXPECT_EQ(commands.back(), working);
    // At the line's pace, the same.
    const CliRun paced = run({"read", portName(), "--json", "--pace", "line"});
    ASSERT_EQ(paced.exitCode, 0) << paced.err;
    EXPECT_EQ(Json::parse(paced.out), instrumentDefaults());
}

// The port is given as a bare number here, the other spelling of COM900. Each expected text
// includes the line break, so that a value is matched to its end: 200 does not pass for 2000.
TEST_F(CliTest, ReadForAPersonShowsTheWindowsLabels) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const CliRun result = run({"read", "900"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("版本号：V1.00\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("COM2校验位：even\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("轮询间隔：200\n"), std::string::npos) << result.out;
}

// The instrument takes its ten values in one command: baud rate and parity of COM1 to COM4, then
// timeout and poll interval. Three are given here (9600 becomes 115200, odd becomes even, 1000
// becomes 2500), so the other seven have to be sent back as they were.
TEST_F(CliTest, WriteChangesTheGivenValuesAndKeepsTheOthers) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const CliRun written =
        run({"write", portName(), "com1.baud=115200", "com3.parity=even", "timeout=2500", "-v"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(
        instrument->logHas("values now 115200,none,19200,even,38400,even,115200,none,2500,200"))
        << instrument->log();
    // -v shows each command and reply, escaped.
    EXPECT_NE(written.err.find("发送 \"+++@@@AAA=115200,none,19200,even,38400,even,115200,none,"
                               "2500,200\\r\\n\""),
              std::string::npos)
        << written.err;
    EXPECT_NE(written.err.find("接收 \"+++@@@AAA=ok\\r\\n\""), std::string::npos) << written.err;

    const CliRun readBack = run({"read", portName(), "--json"});
    ASSERT_EQ(readBack.exitCode, 0) << readBack.err;
    // Starts from the defaults and changes just the three keys given, so a change to a fourth one
    // fails the comparison too.
    Json expected = instrumentDefaults();
    expected["com1.baud"] = 115200;
    expected["com3.parity"] = "even";
    expected["timeout"] = 2500;
    EXPECT_EQ(Json::parse(readBack.out), expected);
}

TEST_F(CliTest, AProfileReadFromOneInstrumentIsAppliedToAnother) {
    // All of these but COM2's parity differ from the defaults, so the target can show them only if
    // they were written to it.
    const auto source = startInstrument(
        {"--setting-window", "0", "--values", "1200,odd,2400,even,4800,none,57600,odd,0,10000"},
        port);
    const CliRun read = run({"read", portName(), "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // The output of read goes into the file untouched: what --json prints has to be accepted as a
    // profile, version included.
    const auto profile = writeFile("profile.json", read.out);

    const auto target = startInstrument({"--setting-window", "0"}, port + 1);
    const CliRun written = run({"write", portName(port + 1), profile.string()});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(target->logHas("values now 1200,odd,2400,even,4800,none,57600,odd,0,10000"))
        << target->log();
    // Compared as parsed JSON, so layout and the order of keys play no part.
    const CliRun verify = run({"read", portName(port + 1), "--json"});
    EXPECT_EQ(Json::parse(verify.out), Json::parse(read.out));
}

TEST_F(CliTest, WriteTakesItsProfileFromStandardInput) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    auto cli = launch({"write", portName(), "-", "--json"});
    // Two keys only; the log line below must show the other eight at their defaults, with COM4's
    // parity going from none to even and the poll interval from 200 to 10.
    cli->writeInput(R"({"com4.parity": "even", "poll_interval": 10})");
    const CliRun written = cli->finish();
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(instrument->logHas("values now 9600,none,19200,even,38400,odd,115200,even,1000,10"))
        << instrument->log();
    // --json: the values read back, as a profile.
    EXPECT_EQ(Json::parse(written.out)["com4.parity"], "even");
}

TEST_F(CliTest, WaitStartedBeforeTheInstrumentConnectsInItsSettingWindow) {
    auto cli = launch({"-v", "read", portName(), "--json", "--wait", "20"});
    // The instrument may be started only after this message. Started earlier, it could be there at
    // the program's first look, and the test would show an ordinary connect.
    ASSERT_TRUE(cli->awaitError("等待串口COM900出现", 20s)) << cli->errors();  // no port yet
    const auto instrument = startInstrument({"--setting-window", "5"});
    const CliRun result = cli->finish();
    ASSERT_EQ(result.exitCode, 0) << result.err << instrument->log();
    EXPECT_EQ(Json::parse(result.out), instrumentDefaults());
    // The read succeeded while the window was still open, so the setting command came in time and
    // not on a later attempt.
    EXPECT_FALSE(instrument->logHas("setting window closed")) << instrument->log();
}

TEST_F(CliTest, AWaitGoesOnFromTheProbeThatFoundTheInstrumentInSettingMode) {
    // The setting command once: sent again, it could come after the window.
    const auto instrument = startInstrument({"--setting-window", "5"});
    const CliRun result = run({"read", portName(), "--wait", "20"});
    ASSERT_EQ(result.exitCode, 0) << result.err << instrument->log();
    // The whole list is compared, so a second setting command or a change of order fails, not just
    // a missing command.
    EXPECT_EQ(
        receivedCommands(*instrument),
        (std::vector<std::string>{setting, "+++@@@AAA=Ver\\r\\n", "+++@@@AAA=?\\r\\n", working}))
        << instrument->log();
}

// Four cases of the flag: another version with it (exit code 3), the same file without it (0), a
// matching version with it (0), and values that carry no version with it (1).
TEST_F(CliTest, TheVersionIsCheckedWhenAsked) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const auto other = writeFile("v2.json", R"({"version": "V2.00", "timeout": 300})");
    const CliRun refused = run({"write", portName(), other.string(), "--check-version"});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find("COM900上的仪表报告的版本是“V1.00”，配置文件是为“V2.00”写的"),
              std::string::npos)
        << refused.err;
    // Has to be checked before the next run, which writes the same file without the flag and puts
    // "values now" into this log.
    EXPECT_FALSE(instrument->logHas("values now")) << instrument->log();
    EXPECT_TRUE(leftInWorkingMode(*instrument)) << instrument->log();
    // Without the flag the version is for information only.
    EXPECT_EQ(run({"write", portName(), other.string()}).exitCode, 0);
    const auto same = writeFile("v1.json", R"({"version": "V1.00", "timeout": 400})");
    EXPECT_EQ(run({"write", portName(), same.string(), "--check-version"}).exitCode, 0);
    // A key=value list cannot state a version, so there is nothing to compare: refused as bad
    // input with exit code 1, not as a mismatch with 3.
    EXPECT_EQ(run({"write", portName(), "timeout=5", "--check-version"}).exitCode, 1);
}

TEST_F(CliTest, WaitResendsTheSettingCommandUntilTheInstrumentAnswers) {
    // Present but silent to begin with: an instrument that is still booting
    // is the same as one that ignores the line.
    const auto instrument = startInstrument({"--fault", "silent"});
    auto cli = launch({"read", portName(), "--wait", "60"});
    // Three commands mean the first one and at least two repeats.
    EXPECT_TRUE(eventually([&] { return receivedCommands(*instrument).size() >= 3; }))
        << instrument->log();
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(result.exitCode, 130) << result.err;
    // The setting command again and again; after Ctrl+C, the working command
    // for a setting command that may have been taken.
    std::vector<std::string> commands = receivedCommands(*instrument);
    // Optional, as it depends on the moment of the interrupt. Only the last command may be the
    // working one; one further up stays in the list and fails the loop below.
    if (!commands.empty() && commands.back() == "+++@@@AAA=working\\r\\n") {
        commands.pop_back();
    }
    for (const auto& command : commands) {
        EXPECT_EQ(command, setting);
    }
}

TEST_F(CliTest, AWaitThatRunsOutFailsAsAConnectWould) {
    const auto instrument = startInstrument({"--fault", "silent"});
    const CliRun result = run({"read", portName(), "--wait", "1"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find("错误：COM900上的仪表没有回复设置命令"), std::string::npos)
        << result.err;
    // A port that never appears gives 2, while an instrument that is there but does not answer
    // gives 3.
    EXPECT_EQ(run({"read", portName(901), "--wait", "1"}).exitCode, 2);  // never there
}

// No instrument is started, so the program is certain to be still waiting for the port when the
// interrupt comes.
TEST_F(CliTest, CtrlCDuringTheWaitSendsNothingAndSaysSo) {
    auto cli = launch({"-v", "write", portName(), "com1.baud=1200", "--wait", "30"});
    ASSERT_TRUE(cli->awaitError("等待串口COM900出现", 20s)) << cli->errors();
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    EXPECT_EQ(result.exitCode, 130);
    EXPECT_NE(result.err.find("已中断：参数未写入仪表"), std::string::npos) << result.err;
}

TEST_F(CliTest, CtrlCDuringAnExchangeCutsNoCommandInHalf) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    auto cli = launch({"write", portName(), "com1.baud=1200", "-v"});
    // Interrupted once the write is under way.
    ASSERT_TRUE(eventually([&] { return instrument->logHas("values now"); })) << instrument->log();
    // The values are in the instrument by now, so the message has to say that they were written,
    // the opposite of what an interrupt during the wait reports.
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.err.find("已中断：参数已写入仪表"), std::string::npos) << result.err;
    // Every command the CLI sent reached the instrument whole, as a line of
    // its own: as many lines as sends (-v shows a command once the channel
    // took it), none of them unknown to it.
    std::size_t sends = 0;
    // Going on from at + 1 is enough to leave the match just counted behind.
    for (std::size_t at = result.err.find("发送 "); at != std::string::npos;
         at = result.err.find("发送 ", at + 1)) {
        ++sends;
    }
    // The instrument logs on its own time, so first wait for at least as many lines as sends. The
    // exact comparison after it then catches surplus lines, such as one command split in two; two
    // run together would leave the count short.
    EXPECT_TRUE(eventually([&] { return receivedCommands(*instrument).size() >= sends; }))
        << instrument->log() << result.err;
    EXPECT_EQ(receivedCommands(*instrument).size(), sends) << instrument->log() << result.err;
    EXPECT_FALSE(instrument->logHas("not a command")) << instrument->log();
    EXPECT_FALSE(instrument->logHas("not understood")) << instrument->log();
}

}  // namespace
}  // namespace dm::e2e
