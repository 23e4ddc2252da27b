#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_context.hpp"
#include "exit_codes.hpp"
#include "recorder.hpp"
#include "session/provisioning.hpp"
#include "station/station_board.hpp"

namespace dm::cli {

// The one writer of the production line: every port's instruments and
// failures pass here, one at a time, so that each line for a person and each
// record is written whole and numbered in the order written; it keeps what
// the summary and the exit code are made of.
class StationLog {
public:
    // `recorder` none: no record is kept.
    StationLog(const CliContext& context, StationBoard& board, records::Recorder* recorder);

    // One instrument done: numbered, its line printed, its record kept, its
    // port's row and counts updated.
    void instrumentDone(ProvisionRecord record);
    // A port that cannot be served: its message; a port named on the command
    // line `counts` for the exit code.
    void portUnusable(const Failure& failure, bool counts);
    // A port that another program holds (its lock file names it, or the
    // device refuses a second open): its line and its row, once each time it
    // becomes so; the port still waits for it to be let go.
    void portBlocked(const Failure& failure);
    // Ports refused before any open: one line for them all, and each row's
    // short reason.
    void portsNotServed(const std::vector<std::int32_t>& ports, const BilingualText& line,
                        const BilingualText& rowReason);

    // A record was lost: no instrument is started after it.
    [[nodiscard]] bool recordLost() const { return recordLost_.load(); }

    // What was done, in all and on each port; its summary record kept.
    void printSummary();
    // 130 when Ctrl+C came in the middle of an instrument; 6 when a record
    // was lost; else the exit code of the last failure that counts; else 2
    // when a port was blocked and no instrument was served at all; else 0.
    [[nodiscard]] int exitCode() const;

private:
    void keep(records::Record record);
    [[nodiscard]] int exitCodeUnlocked() const;
    [[nodiscard]] std::string deviceOf(std::int32_t comNumber) const;
    [[nodiscard]] std::string portSummaryLine(const PortRow& row) const;

    const CliContext& context_;
    StationBoard& board_;
    records::Recorder* recorder_;
    const std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
    mutable std::mutex lock_;
    int written_ = 0;
    std::optional<ExitCode> lastFailure_;
    // Ports blocked or refused, with why, for the summary: those that
    // serve no instrument are never served.
    std::map<std::int32_t, std::string> neverServed_;
    bool interruptedMidway_ = false;
    std::atomic<bool> recordLost_ = false;
};

}  // namespace dm::cli
