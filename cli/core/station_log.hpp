#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_context.hpp"
#include "exit_codes.hpp"
#include "file_access.hpp"
#include "provisioning.hpp"
#include "station_board.hpp"

namespace dm::cli {

// The one writer of the production line: every port's instruments and
// failures pass here, one at a time, so that each line for a person and each
// JSON line of the report is written whole and numbered in the order written;
// it keeps what the summary and the exit code are made of.
class StationLog {
public:
    // `report` none: no report.
    StationLog(const CliContext& context, StationBoard& board, AppendFile* report,
               std::string reportPath);

    // One instrument done: numbered, its line printed, its JSON line
    // appended to the report, its port's row and counts updated.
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

    // What was done, in all and on each port.
    void printSummary() const;
    // 130 when Ctrl+C came in the middle of an instrument; else the exit code
    // of the last failure that counts; else 2 when a port was blocked and no
    // instrument was served at all; else 0.
    [[nodiscard]] int exitCode() const;

private:
    void appendToReport(const ProvisionRecord& record);
    std::string portSummaryLine(const PortRow& row) const;

    const CliContext& context_;
    StationBoard& board_;
    AppendFile* report_;
    std::string reportPath_;
    mutable std::mutex lock_;
    int written_ = 0;
    std::optional<ExitCode> lastFailure_;
    // Ports blocked or refused, with why, for the summary: those that
    // serve no instrument are never served.
    std::map<std::int32_t, std::string> neverServed_;
    bool interruptedMidway_ = false;
};

}  // namespace dm::cli
