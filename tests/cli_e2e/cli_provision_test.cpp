// The production line: instruments configured one after another, each on
// its own power-up, with a report line for each.

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Fixture for the tests of the provision command. The profile sets three of the ten parameters, so
// the expected values also show that the other seven keep what the instrument held. Both members
// are initialised while the fixture is constructed, after the base class and before SetUp runs.
class CliProvisionTest : public CliTest {
protected:
    // Reads and parses the whole report again on each call, so a test can poll it while the CLI
    // runs. A report that does not exist yet gives an empty list.
    std::vector<Json> reportLines() const { return instrumentRecords(jsonLines(report)); }

    std::filesystem::path profile =
        writeFile("line.json", R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})");
    std::filesystem::path report = folder.path() / "report.jsonl";
};

TEST_F(CliProvisionTest, ConfiguresThreeInstrumentsOneAfterAnother) {
    // Started before any instrument exists, so the port named is absent at first and each
    // instrument is met as it appears.
    auto cli =
        launch({"provision", profile.string(), "--port", portName(), "--report", report.string()});
    for (int count = 1; count <= 3; ++count) {
        // Each instrument powered up in turn, with its 5-second window.
        const auto instrument = startInstrument({"--setting-window", "5"});
        const auto line = cli->readLine(20s);
        // Fatal, since the optional line is dereferenced just below.
        ASSERT_TRUE(line) << cli->errors() << instrument->log();
        EXPECT_NE(line->find("#" + std::to_string(count) + " "), std::string::npos) << *line;
        EXPECT_NE(line->find("成功"), std::string::npos) << *line;
        // Against the defaults, 9600 became 57600, the second parity went from even to odd and
        // 1000 became 300; the rest is unchanged.
        EXPECT_TRUE(
            instrument->logHas("values now 57600,none,19200,odd,38400,odd,115200,none,300,200"))
            << instrument->log();
        // The last command must be the return to working mode. The log spells the line end as
        // visible escapes, hence the doubled backslashes here.
        EXPECT_EQ(receivedCommands(*instrument).back(), "+++@@@AAA=working\\r\\n");
    }  // unplugged: its port goes away
    // Interrupted between instruments, the run ends with 0; in the middle of one it ends with 130,
    // as the last test here expects.
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("成功配置3台，失败0台"), std::string::npos) << result.out;

    const auto lines = reportLines();
    // Fatal, so that the loop does not run over a report of the wrong length.
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The report counts from 1: the record at index 0 carries count 1.
        EXPECT_EQ(lines[i]["count"], i + 1);
        EXPECT_EQ(lines[i]["port"], portName());
        EXPECT_EQ(lines[i]["version"], "V1.00");
        EXPECT_EQ(lines[i]["result"], "ok");
        EXPECT_TRUE(lines[i]["failure"].is_null());
        EXPECT_EQ(lines[i]["state"], "verified");
        EXPECT_EQ(lines[i]["exit_code"], 0);
    }
}

TEST_F(CliProvisionTest, EndsByItselfAfterItsCountWithTheProfileFromStandardInput) {
    auto cli = launch({"--quiet", "provision", "-", "--port", portName(), "--count", "2",
                       "--report", report.string()});
    cli->writeInput(readFile(profile));
    for (std::size_t count = 1; count <= 2; ++count) {
        // Lives until the end of this pass, so the wait for its record below also keeps its port
        // in place until the CLI is done with it.
        const auto instrument = startInstrument({"--setting-window", "5"});
        // Quiet: the report says when the instrument is done.
        EXPECT_TRUE(eventually([&] { return reportLines().size() == count; }))
            << instrument->log() << cli->errors();
        EXPECT_TRUE(
            instrument->logHas("values now 57600,none,19200,odd,38400,odd,115200,none,300,200"))
            << instrument->log();
    }
    // No Ctrl+C: the second instrument ends the line. --quiet: its summary
    // is all it printed.
    const CliRun result = cli->finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Compared whole rather than searched, so a line printed for either instrument would fail the
    // test.
    EXPECT_EQ(result.out, "结束：成功配置2台，失败0台\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CliProvisionTest, WithoutAPortTakesThePortThatAppears) {
    // With a setting window of 0 it takes commands at any time, so one sent to it by mistake would
    // show in its log.
    const auto present = startInstrument({"--setting-window", "0"}, port);
    auto cli = launch({"-v", "provision", profile.string(), "--report", report.string()});
    // The ports present at the start are not taken.
    ASSERT_TRUE(cli->awaitError("现有的串口（不会被使用）：", 20s)) << cli->errors();
    EXPECT_NE(cli->errors().find("COM900"), std::string::npos) << cli->errors();
    // Started only after the list of present ports has been printed; otherwise COM907 could be
    // counted among them and passed over.
    const auto instrument = startInstrument({"--setting-window", "5"}, port + 7);
    const auto line = cli->readLine(20s);
    ASSERT_TRUE(line) << cli->errors();
    EXPECT_NE(line->find(portName(port + 7)), std::string::npos) << *line;
    cli->interrupt();
    EXPECT_EQ(cli->finish(10s).exitCode, 0);
    ASSERT_EQ(reportLines().size(), 1u);
    EXPECT_EQ(reportLines()[0]["port"], portName(port + 7));
    EXPECT_TRUE(receivedCommands(*present).empty()) << present->log();
}

TEST_F(CliProvisionTest, AFailedInstrumentIsReportedWithItsReason) {
    auto cli =
        launch({"provision", profile.string(), "--port", portName(), "--report", report.string()});
    // The option for the number of values is not given, so the message must quote the instrument's
    // own default of 7.
    const auto instrument = startInstrument({"--fault", "few-values"});
    const auto line = cli->readLine(20s);
    ASSERT_TRUE(line) << cli->errors();
    EXPECT_NE(line->find("失败：仪表的参数回复只有7个值"), std::string::npos) << *line;
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    // The failed instrument decides the exit code: 3 for its bad reply, although the run was ended
    // by an interrupt that otherwise gives 0.
    EXPECT_EQ(result.exitCode, 3);
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "failed");
    EXPECT_EQ(lines[0]["failure"], "bad_reply");
    // The reply failed before any parameter was written, and the report has to say so.
    EXPECT_EQ(lines[0]["state"], "not_written");
    EXPECT_EQ(lines[0]["exit_code"], 3);
}

TEST_F(CliProvisionTest, CtrlCDuringAnInstrumentLeavesAWholeReport) {
    auto cli =
        launch({"provision", profile.string(), "--port", portName(), "--report", report.string()});
    const auto instrument = startInstrument({"--setting-window", "5"});
    // Interrupted in the middle of the handshake.
    ASSERT_TRUE(eventually([&] { return instrument->logHas("\"+++@@@AAA=Ver"); }))
        << instrument->log();
    // The version request is in the log but no new values are, so the interrupt falls on an
    // instrument in hand, which counts as failed and still gets its record.
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.out.find("成功配置0台，失败1台"), std::string::npos) << result.out;
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "interrupted");
    EXPECT_EQ(lines[0]["state"], "not_written");
    EXPECT_FALSE(instrument->logHas("values now")) << instrument->log();
}

}  // namespace
}  // namespace dm::e2e
