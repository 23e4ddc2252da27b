// The production line's pace: `dualmaster-cli provision` against virtual
// instruments powered up one after another on the same port (each with its
// 5-second setting window), instruments per minute, and each provisioning
// (connect + write + read-back + working) beside the protocol's floor.
//
// The floor of one provisioning on this pseudo-terminal: six exchanges
// (the three of the handshake, the write, the read-back, the working
// command), each after the fixed 200 ms before an open; each reply's bytes at 9600 bit/s (10 bits a
// byte), the 76 to 80 ms of silence that frame it and up to 20 ms by which the 20-ms poll finds it.
// The PC's commands cross the pseudo-terminal at once; on a real line their
// wire time comes on top (shown apart).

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
#include "pseudo_terminal.hpp"
#include "virtual_instrument.hpp"

namespace dm::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int instruments = 8;
constexpr double byteMilliseconds = 10.0 * 1000.0 / 9600.0;
constexpr double reopenMilliseconds = 200.0;
constexpr double framingLow = 76.0;
constexpr double framingHigh = 80.0;
constexpr double pollRounding = 20.0;

const std::string values = "57600,none,19200,odd,38400,odd,115200,none,300,200";

struct Floor {
    double low = 0;
    double high = 0;
    double commands = 0;  // the PC's own bytes on a real line
};

Floor provisioningFloor() {
    const std::string prefix = "+++@@@AAA=";
    const std::string parameters = prefix + values + "\r\n";
    // command, reply
    const std::vector<std::pair<std::string, std::string>> exchanges = {
        {prefix + "setting\r\n", prefix + "setting ok\r\n"},
        {prefix + "Ver\r\n", "V1.00\r\n"},
        {prefix + "?\r\n", parameters},
        {parameters, prefix + "ok\r\n"},
        {prefix + "?\r\n", parameters},
        {prefix + "working\r\n", prefix + "working ok\r\n"},
    };
    Floor floor;
    // One open before each exchange (the handshake's three included).
    floor.low = floor.high = reopenMilliseconds * static_cast<double>(exchanges.size());
    for (const auto& [command, reply] : exchanges) {
        const double bytes = static_cast<double>(reply.size()) * byteMilliseconds;
        floor.low += bytes + framingLow;
        floor.high += bytes + framingHigh + pollRounding;
        floor.commands += static_cast<double>(command.size()) * byteMilliseconds;
    }
    return floor;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

int run() {
    testing_support::TemporaryFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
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
    const Floor floor = provisioningFloor();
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

int main() { return dm::e2e::run(); }
