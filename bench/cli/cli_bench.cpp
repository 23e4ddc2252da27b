// The production line's pace: `dualmaster-cli provision` against virtual
// instruments powered up one after another on the same port (each with its
// 5-second setting window), instruments per minute, and each provisioning
// (connect + write + read-back + working) beside the protocol's floor.
//
// The floor of one provisioning on this pseudo-terminal (protocol_floor.hpp):
// six exchanges, the three of the handshake, the write, the read-back and the
// working command, each after its own open.
//
// Usage: cli_bench [--quick]  (--quick: two instruments rather than eight)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "protocol_floor.hpp"
#include "pseudo_terminal.hpp"
#include "virtual_instrument.hpp"

namespace dm::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int instrumentsOfAFullRun = 8;
constexpr int instrumentsOfAQuickRun = 2;  // --quick, the suite's run

// Holds the ten values an instrument has once the profile in run() is applied: com1.baud 57600,
// com2.parity odd, timeout 300, the other seven as they were. Only the floor is worked out from
// this text, so a change to the profile has to be repeated here by hand.
const std::string values = "57600,none,19200,odd,38400,odd,115200,none,300,200";

bench::ProtocolFloor provisioningFloor() {
    const std::string prefix = "+++@@@AAA=";
    const std::string parameters = prefix + values + "\r\n";
    // Each pair is what the program sends and what the instrument answers. The write command and
    // the answer to "?" are the same text, so `parameters` stands on either side.
    const std::vector<bench::Exchange> exchanges = {
        {prefix + "setting\r\n", prefix + "setting ok\r\n"},
        {prefix + "Ver\r\n", "V1.00\r\n"},
        {prefix + "?\r\n", parameters},
        {parameters, prefix + "ok\r\n"},
        {prefix + "?\r\n", parameters},
        {prefix + "working\r\n", prefix + "working ok\r\n"},
    };
    // The second argument is the number of opens. Taking it from the list keeps one open for each
    // exchange when the list changes.
    return bench::protocolFloor(exchanges, static_cast<int>(exchanges.size()));
}

// Takes a copy, so sorting leaves the caller's order alone, and needs at least one sample. Eight
// samples give the mean of sorted items 3 and 4, seven give item 3.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

int run(int instruments) {
    testing_support::TemporaryFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    ::setenv("DUALMASTER_CLAIMS", (folder.path() / "claims").c_str(), 1);
    const auto linkFolder = folder.path() / "dualmaster" / "ports";
    std::filesystem::create_directories(linkFolder);
    const auto profile = folder.path() / "line.json";
    std::ofstream(profile) << R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})";
    const auto report = folder.path() / "report.jsonl";

    ChildProcess cli(
        DM_CLI_PATH,
        {"provision", profile.string(), "--port", "COM900", "--report", report.string()},
        folder.path() / "cli.err");
    std::vector<double> cycles;  // power-up to the line printed, ms
    const auto lineStarted = Clock::now();
    for (int count = 0; count < instruments; ++count) {
        const auto powerUp = Clock::now();
        VirtualInstrument instrument(linkFolder, {"--setting-window", "5"});
        const auto line = cli.readLine(std::chrono::seconds(30));
        if (!instrument.ready() || !line || line->find("成功") == std::string::npos) {
            std::fprintf(stderr, "instrument %d not provisioned: %s\n", count + 1,
                         line ? line->c_str() : "(no line)");
            return 1;
        }
        cycles.push_back(std::chrono::duration<double, std::milli>(Clock::now() - powerUp).count());
        instrument.stop();  // unplugged: the port goes at once
    }
    const double lineSeconds = std::chrono::duration<double>(Clock::now() - lineStarted).count();
    cli.interrupt();
    cli.waitForExit(std::chrono::seconds(10));

    std::vector<double> provisionings;
    std::ifstream lines(report);
    for (std::string text; std::getline(lines, text);) {
        provisionings.push_back(nlohmann::json::parse(text)["seconds"].get<double>() * 1000.0);
    }
    const bench::ProtocolFloor floor = provisioningFloor();
    const double provisioning = median(provisionings);
    std::printf("instruments provisioned: %d in %.1f s: %.1f per minute\n", instruments,
                lineSeconds, instruments * 60.0 / lineSeconds);
    std::printf("%-34s %10s %8s %8s %16s %6s %8s\n", "", "median ms", "min ms", "max ms",
                "floor ms", "ratio", "+cmd ms");
    std::printf("%-34s %10.1f %8.1f %8.1f %7.1f..%-7.1f %6.3f %+8.1f\n",
                "provisioning (connect..working)", provisioning,
                *std::min_element(provisionings.begin(), provisionings.end()),
                *std::max_element(provisionings.begin(), provisionings.end()), floor.low,
                floor.high, provisioning / floor.low, floor.commands);
    std::printf("%-34s %10.1f %8.1f %8.1f\n", "power-up to the instrument's line", median(cycles),
                *std::min_element(cycles.begin(), cycles.end()),
                *std::max_element(cycles.begin(), cycles.end()));
    return 0;
}

}  // namespace
}  // namespace dm::e2e

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    return dm::e2e::run(quick ? dm::e2e::instrumentsOfAQuickRun : dm::e2e::instrumentsOfAFullRun);
}
