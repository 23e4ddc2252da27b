/*
 * Runs virtual instruments against a running CLI and checks that it notices them. One thread reads
 * the CLI's output and counts its instrument lines by port, while one thread for each port plugs
 * instruments in and waits for that port's count to rise. The two sides meet only in
 * InstrumentLines, where a mutex guards the counts and a condition variable announces a change.
 */
#include "station_driver.hpp"

#include "virtual_instrument.hpp"

namespace dm::bench {

using namespace std::chrono_literals;

std::string portName(std::int32_t number) { return "COM" + std::to_string(number); }

std::string portRange(int count) {
    constexpr std::int32_t first = e2e::VirtualInstrument::comNumber;
    return portName(first) + "-" + portName(first + static_cast<std::int32_t>(count) - 1);
}

InstrumentLines::InstrumentLines(e2e::ChildProcess& cli)
    : reader_([this, &cli] {
          while (reading_.load()) {
              if (const auto line = cli.readLine(200ms)) {
                  note(*line);
              }
          }
      }) {}

InstrumentLines::~InstrumentLines() { stop(); }

void InstrumentLines::stop() {
    reading_ = false;
    if (reader_.joinable()) {
        reader_.join();
    }
}

void InstrumentLines::note(const std::string& line) {
    if (!line.starts_with("#")) {
        return;
    }
    const auto at = line.find("  COM");
    if (at == std::string::npos) {
        return;
    }
    // In "#12  2026  COM905  V1.00" the name starts two past `at` and ends at the next double
    // space: "COM905". Without one, the length is too large and substr takes the rest of the line.
    const auto end = line.find("  ", at + 2);
    {
        const std::lock_guard held(lock_);
        ++counts_[line.substr(at + 2, end - at - 2)];
    }
    changed_.notify_all();
}

bool InstrumentLines::awaitCount(const std::string& port, int count,
                                 std::chrono::steady_clock::time_point deadline) {
    std::unique_lock held(lock_);
    // Counts only grow, so a line noted before this call satisfies it at once. A port not seen yet
    // is entered with zero.
    return changed_.wait_until(held, deadline, [&] { return counts_[port] >= count; });
}

int swapInstruments(const std::filesystem::path& linkFolder, int ports, int perPort,
                    const std::vector<std::string>& options, InstrumentLines& lines) {
    std::atomic<int> missing{0};
    std::vector<std::thread> benches;
    benches.reserve(static_cast<std::size_t>(ports));
    for (int index = 0; index < ports; ++index) {
        benches.emplace_back([&, index] {
            const std::int32_t number = e2e::VirtualInstrument::comNumber + index;
            for (int count = 1; count <= perPort; ++count) {
                // Built anew in each round, so that it is gone before the next one takes the same
                // COM number.
                e2e::VirtualInstrument instrument(linkFolder, options, number);
                if (!instrument.ready() ||
                    !lines.awaitCount(portName(number), count,
                                      std::chrono::steady_clock::now() + 60s)) {
                    ++missing;
                    return;
                }
                instrument.stop();  // unplugged: the port goes at once
            }
        });
    }
    for (std::thread& thread : benches) {
        thread.join();
    }
    return missing.load();
}

}  // namespace dm::bench
