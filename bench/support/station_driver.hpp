#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"

namespace dm::bench {

// A port's name ("COM905"), and `count` ports from the virtual instrument's
// own COM number on as --ports takes them ("COM900-COM907").
[[nodiscard]] std::string portName(std::int32_t number);
[[nodiscard]] std::string portRange(int count);

// The instrument lines of dualmaster-cli's standard output ("#12  2026-...
// COM905  V1.00  2.1 s  ok"), counted by port by a thread of their own from
// construction to stop().
class InstrumentLines {
public:
    explicit InstrumentLines(e2e::ChildProcess& cli);
    ~InstrumentLines();
    InstrumentLines(const InstrumentLines&) = delete;
    InstrumentLines& operator=(const InstrumentLines&) = delete;

    [[nodiscard]] bool awaitCount(const std::string& port, int count,
                                  std::chrono::steady_clock::time_point deadline);
    // Once the CLI has ended, so that its last lines are counted too.
    void stop();

private:
    void note(const std::string& line);

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, int> counts_;
    std::atomic<bool> reading_{true};
    std::thread reader_;  // last: it starts once the rest is there
};

// On each of `ports` ports, `perPort` virtual instruments powered up with
// `options` one after another, each unplugged as soon as its line is out, as
// on a bench; the ports at once. Returns how many instruments' lines never
// came within a minute (a port stops at its first).
[[nodiscard]] int swapInstruments(const std::filesystem::path& linkFolder, int ports, int perPort,
                                  const std::vector<std::string>& options, InstrumentLines& lines);

}  // namespace dm::bench
