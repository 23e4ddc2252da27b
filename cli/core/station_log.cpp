#include "station_log.hpp"

#include "messages.hpp"
#include "texts.hpp"

namespace dm::cli {

StationLog::StationLog(const CliContext& context, StationBoard& board, AppendFile* report,
                       std::string reportPath)
    : context_(context), board_(board), report_(report), reportPath_(std::move(reportPath)) {}

void StationLog::instrumentDone(ProvisionRecord record) {
    const std::lock_guard held(lock_);
    record.count = ++written_;
    context_.console.printRemark(provisionLine(record, context_.language, context_.platform.facts));
    appendToReport(record);
    const std::int32_t port = record.comNumber;
    board_.count(port, !record.failure, record.seconds);
    if (!record.failure) {
        board_.set(port, PortState::done);
        return;
    }
    lastFailure_ = exitCodeOf(record.failure->kind);
    if (record.failure->kind == FailureKind::interrupted) {
        interruptedMidway_ = true;
        board_.set(port, PortState::interrupted);
        return;
    }
    board_.set(port, PortState::failed,
               messageOf(*record.failure, context_.platform.facts).in(context_.language));
}

void StationLog::portUnusable(const Failure& failure, bool counts) {
    const std::lock_guard held(lock_);
    const BilingualText reason = messageOf(failure, context_.platform.facts);
    context_.console.errorLine(fill(context_.language, message::errorLine, reason));
    board_.set(failure.comNumber, PortState::failed, reason.in(context_.language));
    if (counts) {
        lastFailure_ = exitCodeOf(failure.kind);
    }
}

void StationLog::portBlocked(const Failure& failure) {
    const std::lock_guard held(lock_);
    const BilingualText reason = messageOf(failure, context_.platform.facts);
    const std::string port = portName(failure.comNumber);
    context_.console.errorLine(fill(context_.language, message::portBlocked, port, reason));
    board_.set(failure.comNumber, PortState::blocked, reason.in(context_.language));
    neverServed_.emplace(failure.comNumber, reason.in(context_.language));
}

void StationLog::portsNotServed(const std::vector<std::int32_t>& ports, const BilingualText& line,
                                const BilingualText& rowReason) {
    const std::lock_guard held(lock_);
    context_.console.errorLine(fill(context_.language, message::errorLine, line));
    const std::string& shown = rowReason.in(context_.language);
    for (const std::int32_t port : ports) {
        board_.set(port, PortState::notServed, shown);
        neverServed_.emplace(port, shown);
    }
    lastFailure_ = ExitCode::portProblem;
}

void StationLog::appendToReport(const ProvisionRecord& record) {
    if (report_ == nullptr) {
        return;
    }
    if (const auto error = report_->append(
            provisionJsonLine(record, context_.language, context_.platform.facts))) {
        context_.console.errorLine(
            fill(context_.language, message::errorLine,
                 fill(message::reportFile, shortened(reportPath_, 200),
                      fill(message::systemError, error->text, error->code))));
    }
}

void StationLog::printSummary() const {
    const std::vector<PortRow> rows = board_.rows();
    int configured = 0;
    int failed = 0;
    for (const PortRow& row : rows) {
        configured += row.configured;
        failed += row.failed;
    }
    Console& console = context_.console;
    // Standard output may be the reason the line stopped (a reader gone):
    // the summary then goes to standard error.
    console.printLineWhereItCanBe(
        fill(context_.language, message::lineSummary, configured, failed));
    if (console.quiet()) {
        return;
    }
    for (const PortRow& row : rows) {
        console.printLineWhereItCanBe(portSummaryLine(row));
    }
}

std::string StationLog::portSummaryLine(const PortRow& row) const {
    const std::lock_guard held(lock_);
    const auto never = neverServed_.find(row.comNumber);
    if (row.configured + row.failed == 0 && never != neverServed_.end()) {
        return fill(context_.language, message::portNeverServed, portName(row.comNumber),
                    never->second);
    }
    return fill(context_.language, message::portSummary, portName(row.comNumber), row.configured,
                row.failed);
}

int StationLog::exitCode() const {
    const std::lock_guard held(lock_);
    if (interruptedMidway_) {
        return toInt(ExitCode::interrupted);
    }
    if (!lastFailure_ && written_ == 0 && !neverServed_.empty()) {
        return toInt(ExitCode::portProblem);  // the station served nothing
    }
    return toInt(lastFailure_.value_or(ExitCode::done));
}

}  // namespace dm::cli
