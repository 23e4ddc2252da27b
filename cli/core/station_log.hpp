#pragma once

#include <mutex>
#include <optional>
#include <string>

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

    // What was done, in all and on each port.
    void printSummary() const;
    // 130 when Ctrl+C came in the middle of an instrument; else the exit code
    // of the last failure that counts; else 0.
    [[nodiscard]] int exitCode() const;

private:
    void appendToReport(const ProvisionRecord& record);

    const CliContext& context_;
    StationBoard& board_;
    AppendFile* report_;
    std::string reportPath_;
    mutable std::mutex lock_;
    int written_ = 0;
    std::optional<ExitCode> lastFailure_;
    bool interruptedMidway_ = false;
};

}  // namespace dm::cli
