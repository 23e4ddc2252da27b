// Each way an instrument or a port can fail, with its exit code and message;
// a bad profile, which sends nothing.
#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;

struct FaultCase {
    std::string name;
    std::vector<std::string> instrumentOptions;
    int exitCode;
    std::string message;
    // The read starts once the instrument's setting window is over.
    bool afterTheSettingWindow = false;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class CliFaultTest : public CliTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CliFaultTest, GivesItsExitCodeAndMessage) {
    const FaultCase& fault = GetParam();
    const auto instrument = startInstrument(fault.instrumentOptions);
    if (fault.afterTheSettingWindow) {
        ASSERT_TRUE(eventually([&] { return instrument->logHas("setting window over"); }))
            << instrument->log();
    }
    const CliRun result = run({"read", portName()});
    EXPECT_EQ(result.exitCode, fault.exitCode) << result.err << instrument->log();
    EXPECT_NE(result.err.find(fault.message), std::string::npos) << result.err;
    // Nothing is reported that was not read.
    EXPECT_EQ(result.out.find("COM1波特率"), std::string::npos) << result.out;
}

const std::string silentToSetting = "错误：COM900上的仪表没有回复设置命令";

INSTANTIATE_TEST_SUITE_P(
    Faults, CliFaultTest,
    testing::Values(
        FaultCase{"silent", {"--fault", "silent"}, 3, silentToSetting},
        FaultCase{"ok_to_setting",
                  {"--fault", "ok-to-setting"},
                  3,
                  "错误：COM900上的仪表不在设置状态（它回复了“OK\\r\\n”）"},
        FaultCase{"setting_window_over", {"--setting-window", "0.01"}, 3, silentToSetting, true},
        FaultCase{"no_prefix", {"--fault", "no-prefix"}, 3, "错误：仪表的回复不是参数回复"},
        FaultCase{"few_values",
                  {"--fault", "few-values", "--few-values", "7"},
                  3,
                  "错误：仪表的参数回复只有7个值，应有10个"},
        FaultCase{"gap", {"--fault", "gap", "--gap-ms", "400"}, 3, "错误：仪表的参数回复只有"},
        // The line goes in the middle of the reply, and the instrument with
        // it: the read asked once more finds its port gone, or (while the
        // instrument is still going) a line that no longer works.
        FaultCase{"hang_up", {"--fault", "hang-up"}, 2, "错误：串口COM900"}),
    [](const auto& info) { return info.param.name; });

TEST_F(CliTest, GarbageBeforeEachReplyStillReadsTheValues) {
    const auto instrument = startInstrument({"--fault", "garbage", "--setting-window", "0"});
    const CliRun result = run({"read", portName(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["com4.baud"], 115200);
}

TEST_F(CliTest, ALongBurstNeverReportsItsPaddingAsAValue) {
    // The reply is padded after its line end to a burst longer than the 250
    // bytes kept; its parameters end at that line end, so the values are
    // whole and none of the padding is taken for the poll interval.
    const auto instrument = startInstrument({"--fault", "long-burst", "--setting-window", "0"});
    const CliRun result = run({"read", portName(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["poll_interval"], 200);
}

// The read-back is compared on what the instrument sent, not on what the
// window would show of it (99999 as 10000, -7 as 0), and quoted so.
TEST_F(CliTest, AReadBackOutOfRangeDiffersAndIsQuotedAsSent) {
    struct Case {
        std::string readBack;
        std::string assignment;
        std::string difference;
    };
    for (const Case& c : std::vector<Case>{{"9600,none,19200,even,38400,odd,115200,none,99999,200",
                                            "timeout=10000", "timeout（写入10000，读回99999）"},
                                           {"9600,none,19200,even,38400,odd,115200,none,1000,-7",
                                            "poll_interval=0", "poll_interval（写入0，读回-7）"}}) {
        const auto instrument =
            startInstrument({"--setting-window", "0", "--read-back", c.readBack});
        const CliRun result = run({"write", portName(), c.assignment});
        EXPECT_EQ(result.exitCode, 4) << result.err;
        EXPECT_NE(result.err.find(c.difference), std::string::npos) << result.err;
    }
}

// A present port on which no instrument answers is named once the setting
// window of an instrument plugged in with it has passed.
TEST_F(CliTest, APortWhoseInstrumentNeverAnswersIsNamed) {
    const auto instrument = startInstrument({"--fault", "silent"});
    const auto profile = writeFile("line.json", R"({"timeout": 300})");
    auto cli = launch({"provision", profile.string(), "--port", portName()});
    EXPECT_TRUE(cli->awaitError("COM900：串口已出现", 30s)) << cli->errors();
    EXPECT_NE(cli->errors().find("仪表仍没有进入设置状态"), std::string::npos) << cli->errors();
    cli->interrupt();
    const CliRun result = cli->finish(20s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(CliTest, AMissingPortGivesExitCode2) {
    const CliRun result = run({"read", portName()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("串口COM900不存在"), std::string::npos) << result.err;
    // In one language: the platform layer's own English words are left out.
    EXPECT_EQ(result.err.find("no device"), std::string::npos) << result.err;
}

TEST_F(CliTest, APortHeldByAnotherProgramGivesExitCode2AndSendsNothing) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    auto holder =
        std::make_unique<PortHolder>(instrument->terminalPath(), folder.path() / "holder.err");
    ASSERT_TRUE(holder->held());
    const CliRun result = run({"read", portName()});
    EXPECT_EQ(result.exitCode, 2);
    // The holder has the port's lock file: the port is named busy, with the
    // holder's process and the platform's own words.
    EXPECT_NE(result.err.find("错误：串口COM900正被另一个程序（进程" +
                              std::to_string(holder->pid()) + "）占用"),
              std::string::npos)
        << result.err;
    holder.reset();
    EXPECT_EQ(commandsAheadOfARead(*instrument), std::vector<std::string>{}) << instrument->log();
}

// Two writes at once: the first to claim the port works on the instrument,
// the other is refused before it sends a byte and names the first.
TEST_F(CliTest, TwoWritesAtOnceNeverMeetOnTheInstrument) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    auto first = launch({"write", portName(), "poll_interval=1111"});
    auto second = launch({"write", portName(), "poll_interval=2222"});
    const CliRun one = first->finish();
    const CliRun two = second->finish();
    ASSERT_EQ(one.exitCode + two.exitCode, 2) << one.err << two.err;
    const bool firstWon = one.exitCode == 0;
    const CliRun& refused = firstWon ? two : one;
    const pid_t winner = firstWon ? first->pid() : second->pid();
    EXPECT_NE(refused.err.find("另一个dualmaster程序（进程" + std::to_string(winner) +
                               "）正在使用COM900"),
              std::string::npos)
        << refused.err;
    const std::string kept = firstWon ? "1111" : "2222";
    EXPECT_TRUE(
        instrument->logHas("values now 9600,none,19200,even,38400,odd,115200,none,1000," + kept))
        << instrument->log();
    EXPECT_FALSE(instrument->logHas(firstWon ? ",2222" : ",1111")) << instrument->log();
}

TEST_F(CliTest, ABadProfileIsNamedAndNothingIsSent) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const auto profile = writeFile("bad.json", R"({"com1.baud": 9600, "com2.parity": "mark"})");
    const CliRun result = run({"write", portName(), profile.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("com2.parity"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("none、odd、even"), std::string::npos) << result.err;
    EXPECT_EQ(commandsAheadOfARead(*instrument), std::vector<std::string>{}) << instrument->log();
}

TEST_F(CliTest, BadUsageGivesExitCode1) {
    EXPECT_EQ(run({"read"}).exitCode, 1);
    EXPECT_EQ(run({"read", "COMX"}).exitCode, 1);
    EXPECT_EQ(run({"frobnicate"}).exitCode, 1);
    EXPECT_EQ(run({"read", portName(), "--wait", "-1"}).exitCode, 1);
    const auto profile = writeFile("empty.json", "{}");
    EXPECT_EQ(run({"provision", profile.string(), "--report",
                   (folder.path() / "no-such-folder" / "report.jsonl").string()})
                  .exitCode,
              1);
    EXPECT_EQ(run({"--help"}).exitCode, 0);
}

}  // namespace
}  // namespace dm::e2e
