// What a production line can rely on at its edges, against virtual
// instruments: output that cannot be written is an exit code of its own and
// stops the line, a termination, a hang-up or a broken pipe ends the run as
// Ctrl+C does with every instrument back in working mode, and --count ends
// the line after that many instruments on whichever ports they appear.
#include <signal.h>

#include <set>

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int notWritten = 6;

class CliOutputTest : public CliTest {
protected:
    // dualmaster-cli run by bash, which gives it the standard output that
    // `redirect` makes; the exit code is the CLI's own, also in a pipe.
    CliRun runThroughShell(const std::string& redirect, const std::vector<std::string>& words) {
        std::vector<std::string> arguments{
            "-c", "set -o pipefail; \"$0\" \"$@\" " + redirect + "; exit ${PIPESTATUS[0]}",
            cliProgram()};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const auto errorFile = folder.path() / ("shell-" + std::to_string(++launched_) + ".err");
        ChildProcess shell("/bin/bash", arguments, errorFile);
        const auto status = shell.waitForExit(60s);
        return {status.value_or(-1), {}, readFile(errorFile)};
    }

    std::filesystem::path profile = writeFile("line.json", R"({"timeout": 300})");
};

TEST_F(CliOutputTest, OutputThatCannotBeWrittenIsExitCodeSix) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    struct Case {
        std::string redirect;
        std::vector<std::string> words;
        std::string said;  // on standard error; empty: nothing to be said
    };
    for (const Case& c : std::vector<Case>{
             {"> /dev/full", {"read", portName(), "--json"}, "错误：标准输出没有写成"},
             {">&-", {"read", portName()}, "错误：标准输出没有写成"},
             {"> /dev/full", {"check", profile.string()}, "错误：标准输出没有写成"},
             {"> /dev/full", {"--lang", "en", "ports"}, "error: standard output could not be"},
             // The line stops, and its summary goes where it can be.
             {"> /dev/full",
              {"provision", profile.string(), "--port", portName(), "--count", "2"},
              "结束：成功配置1台，失败0台"}}) {
        const CliRun result = runThroughShell(c.redirect, c.words);
        EXPECT_EQ(result.exitCode, notWritten) << c.words.front() << " " << c.redirect << "\n"
                                               << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
    EXPECT_TRUE(leftInWorkingMode(*instrument)) << instrument->log();
}

TEST_F(CliOutputTest, ABrokenPipeStopsTheLineWithEveryInstrumentBackInWorkingMode) {
    // The trace and the lines go to a reader that leaves after five bytes:
    // the next write finds the pipe broken, and the line stops there.
    std::vector<std::unique_ptr<VirtualInstrument>> instruments;
    for (const std::int32_t number : {port, port + 1}) {
        instruments.push_back(startInstrument({"--setting-window", "0"}, number));
    }
    const CliRun result = runThroughShell(
        "2>&1 | head -c 5 > /dev/null",
        {"-v", "provision", profile.string(), "--ports", portName() + "-" + portName(port + 1)});
    EXPECT_EQ(result.exitCode, notWritten);
    for (const auto& instrument : instruments) {
        EXPECT_TRUE(leftInWorkingMode(*instrument)) << instrument->log();
    }
}

class CliSignalTest : public CliTest, public testing::WithParamInterface<int> {};

TEST_P(CliSignalTest, EndsTheStationAsCtrlCDoesWithEveryInstrumentBackInWorkingMode) {
    std::vector<std::unique_ptr<VirtualInstrument>> instruments;
    for (const std::int32_t number : {port, port + 1, port + 2}) {
        instruments.push_back(startInstrument({"--setting-window", "5"}, number));
    }
    const auto report = folder.path() / "report.jsonl";
    const auto profile = writeFile("line.json", R"({"timeout": 300})");
    auto cli = launch({"provision", profile.string(), "--ports",
                       portName() + "-" + portName(port + 2), "--report", report.string()});
    for (const auto& instrument : instruments) {
        ASSERT_TRUE(eventually([&] { return instrument->logHas("received \"+++@@@AAA=Ver"); }, 30s))
            << instrument->log() << cli->errors();
    }
    ASSERT_EQ(::kill(cli->pid(), GetParam()), 0);
    const CliRun result = cli->finish(30s);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.out.find("结束：成功配置0台，失败3台"), std::string::npos) << result.out;
    const auto lines = instrumentRecords(jsonLines(report));
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line["result"], "interrupted") << line;
    }
    for (const auto& instrument : instruments) {
        EXPECT_TRUE(leftInWorkingMode(*instrument)) << instrument->log();
        EXPECT_FALSE(instrument->logHas("values now")) << instrument->log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliSignalTest, testing::Values(SIGTERM, SIGHUP, SIGPIPE), [](const auto& info) {
        return std::string(info.param == SIGTERM ? "term" : info.param == SIGHUP ? "hup" : "pipe");
    });

TEST_F(CliTest, TheCountEndsTheLineOnWhicheverPortsTheInstrumentsAppear) {
    // Four ports named, two of them empty throughout: they hold back nothing.
    // COM903 takes a second instrument after its first; the third instrument
    // ends the line by itself.
    const auto profile = writeFile("line.json", R"({"timeout": 300})");
    std::vector<std::unique_ptr<VirtualInstrument>> instruments;
    instruments.push_back(startInstrument({"--setting-window", "5"}, port + 2));
    instruments.push_back(startInstrument({"--setting-window", "5"}, port + 3));
    auto cli = launch({"provision", profile.string(), "--ports",
                       portName() + "-" + portName(port + 3), "--count", "3"});
    std::set<std::string> lines;
    while (lines.size() < 2) {
        const auto line = cli->readLine(60s);
        ASSERT_TRUE(line) << cli->errors();
        if (line->starts_with("#")) {
            lines.insert(*line);
        }
    }
    instruments[1]->stop();  // unplugged, and the next one plugged in
    instruments.push_back(startInstrument({"--setting-window", "5"}, port + 3));
    const CliRun result = cli->finish(60s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("结束：成功配置3台，失败0台"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  COM903：成功2台，失败0台"), std::string::npos) << result.out;
    EXPECT_TRUE(instruments[2]->logHas("values now")) << instruments[2]->log();
}

}  // namespace
}  // namespace dm::e2e
