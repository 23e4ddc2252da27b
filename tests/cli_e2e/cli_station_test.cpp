// The production line on several ports at once, one process, against
// virtual instruments: what happens on one port (a fault, a removal) leaves
// the others alone, Ctrl+C ends every port cleanly, the report takes every
// port's lines whole, and under more ports than the CLI has processors every
// reply is still framed whole and every value is right.
#include <sched.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Runs the CLI's provision command on a range of virtual ports and judges the run from its output,
// the JSON report and the instruments' own logs. The fixture supplies the profile, the report path
// and the instruments; a test starts the instruments first, then launches the CLI, waits for a
// known point and interrupts it. That wait matters: an interrupt after the instrument lines ends a
// completed station, while one during the exchange ends the work itself. The report and the
// instruments' final values are looked at once finish() has returned.
const std::string written = "57600,none,19200,odd,38400,odd,115200,none,300,200";

class CliStationTest : public CliTest {
protected:
    std::vector<Json> reportLines() const { return instrumentRecords(jsonLines(report)); }

    // Instruments on COM900 and up, each with its options.
    void startInstruments(const std::vector<std::vector<std::string>>& options) {
        for (std::size_t i = 0; i < options.size(); ++i) {
            // The index in the vector is the offset from COM900, so instruments[2] is COM902;
            // tests rely on this to tie an instrument to its port.
            instruments.push_back(startInstrument(options[i], port + static_cast<std::int32_t>(i)));
        }
    }
    std::string portRange(std::size_t count) const {
        // The range includes both ends, hence the minus one: a count of 3 gives COM900-COM902.
        return portName() + "-" + portName(port + static_cast<std::int32_t>(count) - 1);
    }
    // Lines of standard output until `count` instrument lines came.
    std::vector<std::string> instrumentLines(RunningCli& cli, std::size_t count) {
        std::vector<std::string> lines;
        while (lines.size() < count) {
            // The 60 seconds apply to each line, not to the whole wait. With no further line the
            // loop stops and returns what it has, so callers must assert the size before using the
            // result.
            const auto line = cli.readLine(60s);
            if (!line) {
                break;
            }
            // Lines without the leading # are dropped and do not count.
            if (line->starts_with("#")) {
                lines.push_back(*line);
            }
        }
        return lines;
    }
    // Every command the instrument took is one whole command: no half of one
    // ran into the next.
    static void expectWholeCommands(const VirtualInstrument& instrument) {
        for (const std::string& command : receivedCommands(instrument)) {
            EXPECT_TRUE(command.starts_with("+++@@@AAA=")) << command;
            // The search starts at 1 to pass over the command's own prefix, so a hit means that a
            // second command ran into this one.
            EXPECT_EQ(command.find("+++@@@AAA=", 1), std::string::npos) << command;
            // The log holds line ends in escaped form, so this matches the four characters \r\n
            // and not the two control bytes.
            EXPECT_TRUE(command.ends_with("\\r\\n")) << command;
        }
    }

    // Only these three settings change; the rest keep the instrument's values. The default
    // 9600,none,19200,even,38400,odd,115200,none,1000,200 thus has its first, fourth and ninth
    // values replaced, which gives `written`. The base class is built first, so its folder already
    // exists when this file is written.
    std::filesystem::path profile =
        writeFile("line.json", R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})");
    std::filesystem::path report = folder.path() / "report.jsonl";
    // Destroyed before the base class's temporary folder, so the instruments are gone before the
    // folder they work in.
    std::vector<std::unique_ptr<VirtualInstrument>> instruments;
};

TEST_F(CliStationTest, ThreePortsAtOnceAFaultOnOneLeavesTheOthersAlone) {
    startInstruments({{"--setting-window", "5"},
                      {"--setting-window", "5", "--fault", "few-values"},
                      {"--setting-window", "5"}});
    auto cli = launch(
        {"provision", profile.string(), "--ports", portRange(3), "--report", report.string()});
    const auto lines = instrumentLines(*cli, 3);
    ASSERT_EQ(lines.size(), 3u) << cli->errors();
    // Without a count the station goes on waiting for instruments, so the test has to end it. As
    // each port has already given its result, the exit code is that of the failure, 3, and not
    // 130.
    cli->interrupt();
    const CliRun result = cli->finish(20s);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.out.find("结束：成功配置2台，失败1台"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  COM900：成功1台，失败0台"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  COM901：成功0台，失败1台"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  COM902：成功1台，失败0台"), std::string::npos) << result.out;

    const auto report = reportLines();
    ASSERT_EQ(report.size(), 3u);
    std::map<std::string, Json> byPort;
    for (std::size_t i = 0; i < report.size(); ++i) {
        // One numbering runs across all ports: count is 1, 2, 3 whichever port finished first.
        EXPECT_EQ(report[i]["count"], i + 1) << "numbered in the order written";
        EXPECT_EQ(report[i]["version"], "V1.00");
        byPort[report[i]["port"]] = report[i];
    }
    // A port reported twice would overwrite its entry and leave fewer than three keys, so three
    // records with three keys mean one record for each port.
    ASSERT_EQ(byPort.size(), 3u);
    for (const std::string good : {"COM900", "COM902"}) {
        EXPECT_EQ(byPort[good]["result"], "ok") << good;
        EXPECT_TRUE(byPort[good]["failure"].is_null()) << good;
        EXPECT_EQ(byPort[good]["state"], "verified") << good;
        EXPECT_EQ(byPort[good]["exit_code"], 0) << good;
    }
    EXPECT_EQ(byPort["COM901"]["result"], "failed");
    EXPECT_EQ(byPort["COM901"]["failure"], "bad_reply");
    EXPECT_EQ(byPort["COM901"]["exit_code"], 3);
    EXPECT_EQ(byPort["COM901"]["state"], "not_written");
    // The reason must give the number of values that did arrive, here 7 of the 10 expected.
    EXPECT_NE(byPort["COM901"]["reason"].get<std::string>().find("只有7个值"), std::string::npos);
    for (const std::size_t good : {0u, 2u}) {
        EXPECT_TRUE(instruments[good]->logHas("values now " + written)) << instruments[good]->log();
        // The last command has to be the return to working mode, after the write and its
        // read-back.
        EXPECT_EQ(receivedCommands(*instruments[good]).back(), "+++@@@AAA=working\\r\\n");
    }
}

TEST_F(CliStationTest, APortRemovedMidExchangeLeavesTheOthersGoingOn) {
    startInstruments(
        {{"--setting-window", "5"}, {"--setting-window", "5"}, {"--setting-window", "5"}});
    auto cli = launch(
        {"provision", profile.string(), "--ports", portRange(3), "--report", report.string()});
    // The open quote and cut-off command match the start of the version query. Once it is logged,
    // the connect is under way on COM901 and nothing has been written there yet.
    ASSERT_TRUE(eventually([&] { return instruments[1]->logHas("received \"+++@@@AAA=Ver"); }, 30s))
        << instruments[1]->log() << cli->errors();
    instruments[1]->stop();  // unplugged in the middle of the connect
    // The removed port still owes a line for its failed instrument, so three are awaited and not
    // two.
    const auto lines = instrumentLines(*cli, 3);
    ASSERT_EQ(lines.size(), 3u) << cli->errors();
    cli->interrupt();
    const CliRun result = cli->finish(20s);
    EXPECT_NE(result.out.find("结束：成功配置2台，失败1台"), std::string::npos) << result.out;
    std::map<std::string, std::string> results;
    for (const Json& line : reportLines()) {
        results[line["port"]] = line["result"];
    }
    // Comparing whole maps also catches a missing or unexpected port.
    EXPECT_EQ(results, (std::map<std::string, std::string>{
                           {"COM900", "ok"}, {"COM901", "failed"}, {"COM902", "ok"}}));
    EXPECT_TRUE(instruments[0]->logHas("values now " + written));
    EXPECT_TRUE(instruments[2]->logHas("values now " + written));
}

TEST_F(CliStationTest, CtrlCWithEveryPortMidExchangeEndsEachCleanly) {
    startInstruments(
        {{"--setting-window", "5"}, {"--setting-window", "5"}, {"--setting-window", "5"}});
    auto cli = launch(
        {"provision", profile.string(), "--ports", portRange(3), "--report", report.string()});
    // The interrupt must wait until all three instruments have seen the version query; a port with
    // no exchange begun would have no instrument to report as interrupted.
    for (const auto& instrument : instruments) {
        ASSERT_TRUE(eventually([&] { return instrument->logHas("received \"+++@@@AAA=Ver"); }, 30s))
            << instrument->log() << cli->errors();
    }
    cli->interrupt();
    const CliRun result = cli->finish(20s);
    // 130 is the shell's convention for an end by Ctrl+C, 128 plus signal number 2.
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.out.find("结束：成功配置0台，失败3台"), std::string::npos) << result.out;
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> ports;
    for (const Json& line : lines) {
        EXPECT_EQ(line["result"], "interrupted") << line;
        EXPECT_EQ(line["failure"], "interrupted") << line;
        EXPECT_EQ(line["state"], "not_written") << line;
        EXPECT_EQ(line["exit_code"], 130) << line;
        ports.insert(line["port"].get<std::string>());
    }
    EXPECT_EQ(ports.size(), 3u);
    for (const auto& instrument : instruments) {
        expectWholeCommands(*instrument);
        EXPECT_FALSE(instrument->logHas("values now")) << instrument->log();
        // Ending cleanly includes taking the instrument out of setting mode, even though its work
        // was cut short.
        EXPECT_TRUE(leftInWorkingMode(*instrument)) << instrument->log();
    }
}

// More ports than the CLI has processors, at both paces: the CLI runs on one
// processor while eight instruments answer at once. Every reply must be
// framed whole (the -v trace shows each as framed) and every value right;
// nothing here is timed.
class CliStationUnderLoadTest : public CliStationTest,
                                public testing::WithParamInterface<std::string> {
protected:
    // Every thread of the process on processor 0: those it has made already,
    // and its main thread, from which every later one takes the mask.
    static bool pinToOneProcessor(pid_t pid) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        // On Linux this call sets a single thread, here the main one. It comes before the listing
        // so that a thread the main one starts meanwhile inherits the mask, while older threads
        // are found in the listing.
        bool pinned = ::sched_setaffinity(pid, sizeof one, &one) == 0;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code absent;  // the process may have ended: nothing to pin
        // If the folder cannot be opened, the error code keeps this from throwing and the loop has
        // no turns.
        for (const auto& task : std::filesystem::directory_iterator(tasks, absent)) {
            const pid_t thread = std::stoi(task.path().filename().string());
            // The call stands before `&& pinned` so that it still runs for the remaining threads
            // after one has failed.
            pinned = ::sched_setaffinity(thread, sizeof one, &one) == 0 && pinned;
        }
        return pinned;
    }
};

TEST_P(CliStationUnderLoadTest, EveryReplyIsFramedWholeAndEveryValueRight) {
    constexpr std::size_t ports = 8;
    startInstruments(std::vector<std::vector<std::string>>(ports, {"--setting-window", "5"}));
    auto cli = launch({"-v", "provision", profile.string(), "--ports", portRange(ports), "--pace",
                       GetParam(), "--report", report.string()});
    ASSERT_TRUE(pinToOneProcessor(cli->pid()));
    const auto lines = instrumentLines(*cli, ports);
    ASSERT_EQ(lines.size(), ports) << cli->errors();
    cli->interrupt();
    const CliRun result = cli->finish(30s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const Json& line : reportLines()) {
        EXPECT_EQ(line["result"], "ok") << line;
        EXPECT_EQ(line["state"], "verified") << line;
    }
    // The complete replies of one successful exchange. Two replies run together, or one cut in
    // half, equal none of them.
    const std::set<std::string> replies{
        "+++@@@AAA=setting ok\\r\\n",
        "V1.00\\r\\n",
        "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\\r\\n",
        "+++@@@AAA=ok\\r\\n",
        "+++@@@AAA=" + written + "\\r\\n",
        "+++@@@AAA=working ok\\r\\n"};
    std::map<std::string, int> framed;  // by port
    std::istringstream trace(result.err);
    for (std::string line; std::getline(trace, line);) {
        const auto at = line.find(" 接收 \"");
        if (at == std::string::npos) {
            continue;
        }
        // The marker is 9 bytes in UTF-8: two spaces, a quote and two characters of 3 bytes each.
        // The length leaves off those 9 and the closing quote, hence 10.
        const std::string reply = line.substr(at + 9, line.size() - at - 10);
        EXPECT_TRUE(replies.contains(reply)) << "merged or split: " << line;
        // The port name lies between "] " and the marker. In a line beginning "[t] COM900 接收", "]
        // " is at 2 and the marker at 10, so 6 characters are taken from position 4.
        ++framed[line.substr(line.find("] ") + 2, at - line.find("] ") - 2)];
    }
    ASSERT_EQ(framed.size(), ports) << result.err;
    for (const auto& [name, count] : framed) {
        // Exactly six, one for each entry of `replies`: a lost reply would give fewer, and a
        // repeated exchange more.
        EXPECT_EQ(count, 6) << name
                            << ": the probe, two more of the connect, write, read-back, working";
    }
    for (const auto& instrument : instruments) {
        EXPECT_TRUE(instrument->logHas("values now " + written)) << instrument->log();
        expectWholeCommands(*instrument);
    }
}

// Each value is passed to --pace, so the whole test runs once for each pace.
INSTANTIATE_TEST_SUITE_P(Paces, CliStationUnderLoadTest, testing::Values("window", "line"));

}  // namespace
}  // namespace dm::e2e
