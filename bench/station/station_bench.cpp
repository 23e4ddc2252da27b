// The provisioning station: `dualmaster-cli provision` on 1, 8 and 32 ports
// at once, each port's virtual instruments powered up one after another (each
// with its 5-second setting window) and unplugged as soon as its line is out,
// as on a bench; at both paces, free and with the CLI pinned to 2 cores (and
// 32 ports on 1 core). Printed: instruments a minute against N times the one
// port's figure, the CLI's CPU seconds per instrument, failures.
//
// Then the CLI's own costs: CPU per exchange of `read`, the CPU a waiting
// port costs, how soon a port that appears is served, and the line pace
// against the line's floor (computed from the core's constants).
//
// Usage: station_bench [--quick]  (--quick: the station table only, on one
// port and eight, an instrument each)

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "line_floor.hpp"
#include "pseudo_terminal.hpp"
#include "station_driver.hpp"
#include "virtual_instrument.hpp"

namespace dm::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using bench::InstrumentLines;
using bench::portName;
using bench::portRange;
using bench::swapInstruments;

constexpr std::int32_t firstPort = VirtualInstrument::comNumber;
const std::string written = "57600,none,19200,odd,38400,odd,115200,none,300,200";
const std::string unwritten = "9600,none,19200,even,38400,odd,115200,none,1000,200";
const std::vector<std::string> powerUp{"--setting-window", "5"};

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// User and system CPU seconds of a running process.
double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
        if (index == 15) {
            break;
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double reapedChildrenCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A folder of its own for each run: the link folder, the profile, the report.
class Bench {
public:
    Bench() {
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
        ::setenv("DUALMASTER_CLAIMS", (folder_.path() / "claims").c_str(), 1);
        std::filesystem::create_directories(linkFolder());
        std::ofstream(profile()) << R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})";
    }
    std::filesystem::path linkFolder() const { return folder_.path() / "dualmaster" / "ports"; }
    std::filesystem::path profile() const { return folder_.path() / "line.json"; }
    std::filesystem::path report() const { return folder_.path() / "report.jsonl"; }
    std::filesystem::path errors() const { return folder_.path() / "cli.err"; }

    // dualmaster-cli with these words, pinned to `cpus` (e.g. "0,1") unless
    // empty: taskset gives the mask before the program runs, so every thread
    // it makes has it.
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& words,
                                         const std::string& cpus = "") const {
        if (cpus.empty()) {
            return std::make_unique<ChildProcess>(DM_CLI_PATH, words, errors());
        }
        std::vector<std::string> pinned{"-c", cpus, DM_CLI_PATH};
        pinned.insert(pinned.end(), words.begin(), words.end());
        return std::make_unique<ChildProcess>("/usr/bin/taskset", pinned, errors());
    }

    std::vector<nlohmann::json> reportLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream file(report());
        for (std::string line; std::getline(file, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

private:
    testing_support::TemporaryFolder folder_;
};

// --- The station table -------------------------------------------------------

struct StationRun {
    int ports = 1;
    std::string pace = "window";
    std::string cpus;  // empty: free
    int perPort = 4;
};

struct StationFigures {
    int instruments = 0;
    int failures = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    std::vector<double> provisionings;  // ms, from the report
};

StationFigures runStation(const StationRun& run) {
    Bench bench;
    auto cli = bench.launch(
        {"--lang", "en", "provision", bench.profile().string(), "--ports", portRange(run.ports),
         "--pace", run.pace, "--report", bench.report().string()},
        run.cpus);
    InstrumentLines lines(*cli);
    const auto started = Clock::now();
    const int missing = swapInstruments(bench.linkFolder(), run.ports, run.perPort, powerUp, lines);
    StationFigures figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    figures.cpuSeconds = cpuSecondsOf(cli->pid());
    cli->interrupt();
    cli->waitForExit(30s);
    lines.stop();
    figures.failures = missing;
    for (const nlohmann::json& line : bench.reportLines()) {
        ++figures.instruments;
        if (line["result"] != "ok") {
            ++figures.failures;
        } else {
            figures.provisionings.push_back(line["seconds"].get<double>() * 1000.0);
        }
    }
    return figures;
}

void printStationTable(bool quick) {
    std::printf("The station: instruments swapped back to back on each port\n");
    std::printf("%5s %-6s %-8s %11s %9s %8s %14s %12s %8s\n", "ports", "pace", "cpus",
                "instruments", "seconds", "per min", "vs N x 1 port", "CPU s/instr", "failures");
    std::map<std::string, double> onePort;  // per minute, by pace
    std::vector<StationRun> runs;
    for (const std::string pace : {"window", "line"}) {
        if (quick) {  // one port and eight, each instrument once
            runs.push_back({1, pace, "", 1});
            runs.push_back({8, pace, "", 1});
            continue;
        }
        for (const std::string cpus : {"", "0,1"}) {
            for (const int ports : {1, 8, 32}) {
                runs.push_back({ports, pace, cpus, ports == 1 ? 8 : ports == 8 ? 5 : 3});
            }
        }
        runs.push_back({32, pace, "0", 3});
    }
    for (const StationRun& run : runs) {
        const StationFigures figures = runStation(run);
        const double perMinute = figures.instruments * 60.0 / figures.seconds;
        if (run.ports == 1 && run.cpus.empty()) {
            onePort[run.pace] = perMinute;
        }
        const double against =
            onePort[run.pace] > 0 ? perMinute / (run.ports * onePort[run.pace]) : 0;
        std::printf("%5d %-6s %-8s %11d %9.1f %8.1f %14.2f %12.3f %8d\n", run.ports,
                    run.pace.c_str(), run.cpus.empty() ? "free" : run.cpus.c_str(),
                    figures.instruments, figures.seconds, perMinute, against,
                    figures.instruments > 0 ? figures.cpuSeconds / figures.instruments : 0.0,
                    figures.failures);
        std::fflush(stdout);
    }
}

// --- The CLI's own costs -----------------------------------------------------

// `read` against a freshly powered-up instrument: wall time and the CLI's
// CPU (its rusage once reaped), per run and per exchange.
void printReadCost() {
    constexpr int runs = 5;
    constexpr double exchanges = 4;  // setting, Ver, ?, working
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int run = 0; run < runs; ++run) {
        Bench bench;
        VirtualInstrument instrument(bench.linkFolder(), powerUp);
        const double before = reapedChildrenCpuSeconds();
        const auto started = Clock::now();
        auto cli = bench.launch({"read", portName(firstPort)});
        const auto exit = cli->waitForExit(30s);
        walls.push_back(milliseconds(Clock::now() - started));
        cpus.push_back((reapedChildrenCpuSeconds() - before) * 1000.0);
        if (exit != 0) {
            std::printf("read %d failed (exit %d)\n", run + 1, exit.value_or(-1));
        }
    }
    const double wall = median(walls);
    const double cpu = median(cpus);
    std::printf(
        "\nread (window pace), median of %d: %.1f ms wall, %.1f ms CPU (%.1f %% of its wall "
        "time), %.1f ms CPU per exchange\n",
        runs, wall, cpu, 100.0 * cpu / wall, cpu / exchanges);
}

// A station waiting for a port that is not there, and one waiting for any
// port to appear: the CLI's CPU over ten seconds.
void printWaitingCost() {
    for (const bool named : {true, false}) {
        Bench bench;
        std::vector<std::string> words{"provision", bench.profile().string()};
        if (named) {
            words.insert(words.end(), {"--port", "COM950"});
        }
        auto cli = bench.launch(words);
        std::this_thread::sleep_for(1s);  // past its start-up
        const double before = cpuSecondsOf(cli->pid());
        const auto started = Clock::now();
        std::this_thread::sleep_for(10s);
        const double used = cpuSecondsOf(cli->pid()) - before;
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        cli->interrupt();
        cli->waitForExit(10s);
        std::printf("waiting %s: %.3f s CPU in %.1f s: %.3f %% of a core\n",
                    named ? "for COM950 (named)" : "for any port to appear", used, seconds,
                    100.0 * used / seconds);
    }
}

// From the moment the instrument's link appears in the link folder (seen by
// this program's own inotify watch) to the first command the instrument
// receives, for a named port that is awaited and for any port that appears.
void printNewPortLatency() {
    constexpr int runs = 5;
    for (const bool named : {true, false}) {
        std::vector<double> latencies;
        for (int run = 0; run < runs; ++run) {
            Bench bench;
            std::vector<std::string> words{"provision", bench.profile().string()};
            if (named) {
                words.insert(words.end(), {"--port", portName(firstPort)});
            }
            auto cli = bench.launch(words);
            std::this_thread::sleep_for(1s);  // waiting by now
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ::inotify_add_watch(watch, bench.linkFolder().c_str(), IN_CREATE | IN_MOVED_TO);
            std::optional<Clock::time_point> appeared;
            std::thread watcher([&] {
                alignas(inotify_event) char buffer[4096];
                if (::read(watch, buffer, sizeof buffer) > 0) {
                    appeared = Clock::now();
                }
            });
            VirtualInstrument instrument(bench.linkFolder(), powerUp);
            watcher.join();
            ::close(watch);
            while (!instrument.logHas("received") && Clock::now() < *appeared + 10s) {
                std::this_thread::sleep_for(1ms);
            }
            latencies.push_back(milliseconds(Clock::now() - *appeared));
            cli->interrupt();
            cli->waitForExit(10s);
        }
        std::printf(
            "a new port served (link seen to its first command, 1 ms polls), %s, median "
            "of %d: %.1f ms (max %.1f)\n",
            named ? "named" : "any port", runs, median(latencies),
            *std::max_element(latencies.begin(), latencies.end()));
    }
}

struct TracedExchange {
    double sentAt = 0;      // s since the CLI's start
    double receivedAt = 0;  // s
};

// The -v trace's exchanges of one port, in order: each command sent and the
// reply framed after it.
std::vector<TracedExchange> tracedExchanges(const std::string& trace) {
    std::vector<TracedExchange> exchanges;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("[")) {
            continue;
        }
        const double at = std::stod(line.substr(1));
        if (line.find("] sent \"") != std::string::npos) {
            exchanges.push_back({at, 0});
        } else if (line.find("] received \"") != std::string::npos && !exchanges.empty()) {
            exchanges.back().receivedAt = at;
        }
    }
    return exchanges;
}

// One port at the line pace, traced: the provisioning (handshake to the
// working reply) and the read's exchanges within it against the line's floor.
void printLinePace() {
    constexpr int runs = 5;
    const bench::LineFloor provisioningFloor = bench::floorOf(
        bench::provisioningExchanges(written, unwritten, false), LinkRules::cli(Pace::line));
    const bench::LineFloor readFloor =
        bench::floorOf(bench::readExchanges(unwritten), LinkRules::cli(Pace::line));
    const bench::LineFloor windowFloor = bench::floorOf(
        bench::provisioningExchanges(written, unwritten, false), LinkRules::window());
    std::vector<double> provisionings;
    std::vector<double> reads;
    for (int run = 0; run < runs; ++run) {
        Bench bench;
        VirtualInstrument instrument(bench.linkFolder(), powerUp);
        auto cli = bench.launch({"-v", "--lang", "en", "provision", bench.profile().string(),
                                 "--port", portName(firstPort), "--pace", "line", "--count", "1"});
        cli->waitForExit(30s);
        std::ifstream file(bench.errors());
        const std::string trace((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        const std::vector<TracedExchange> exchanges = tracedExchanges(trace);
        // The probe, then setting, Ver, ?, write, ?, working.
        if (exchanges.size() < 7) {
            std::printf("line pace run %d: %zu exchanges traced\n", run + 1, exchanges.size());
            continue;
        }
        const std::size_t first = exchanges.size() - 6;
        provisionings.push_back((exchanges.back().receivedAt - exchanges[first].sentAt) * 1000.0);
        // The read's own: the handshake, then the working command at once.
        const double handshake = exchanges[first + 2].receivedAt - exchanges[first].sentAt;
        const double working = exchanges.back().receivedAt - exchanges.back().sentAt;
        reads.push_back((handshake + working) * 1000.0);
    }
    const double read = median(reads);
    const double provisioning = median(provisionings);
    std::printf("\nline pace, median of %d (from the -v trace):\n", runs);
    std::printf(
        "  read's exchanges  %7.1f ms, floor %.1f..%.1f ms: %.3f x the floor (+%.1f ms of "
        "the PC's bytes on a real line)\n",
        read, readFloor.low, readFloor.high, read / readFloor.low, readFloor.commands);
    std::printf(
        "  provisioning      %7.1f ms, floor %.1f..%.1f ms: %.3f x the floor (+%.1f ms); "
        "at the window pace its floor is %.1f..%.1f ms\n",
        provisioning, provisioningFloor.low, provisioningFloor.high,
        provisioning / provisioningFloor.low, provisioningFloor.commands, windowFloor.low,
        windowFloor.high);
}

}  // namespace
}  // namespace dm::e2e

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    dm::e2e::printStationTable(quick);
    if (!quick) {
        dm::e2e::printReadCost();
        dm::e2e::printWaitingCost();
        dm::e2e::printNewPortLatency();
        dm::e2e::printLinePace();
    }
    return 0;
}
