/*
 * Turns what happens on the ports into printed lines, kept records, board rows and, at the end, a
 * summary and an exit code. Port threads report here, and one lock is held through each report, so
 * that its line, record and row stay together. The board has a lock of its own, taken inside this
 * one and never the other way round. The summary is meant for after the port threads have ended,
 * and the exit code is asked for after the summary, since keeping the summary's record can still
 * fail.
 */
#include "station/station_log.hpp"

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "records/instrument_record.hpp"
#include "records/record_messages.hpp"

namespace dm::cli {

StationLog::StationLog(const CliContext& context, StationBoard& board, records::Recorder* recorder)
    : context_(context), board_(board), recorder_(recorder) {}

void StationLog::instrumentDone(ProvisionRecord record) {
    const std::lock_guard held(lock_);
    record.count = ++written_;
    context_.console.printRemark(provisionLine(record, context_.language, context_.platform.facts));
    keep(instrumentRecordOf(record, deviceOf(record.comNumber), context_.language,
                            context_.platform.facts));
    const std::int32_t port = record.comNumber;
    // An interrupted instrument carries a failure too, so it adds to the failed count before its
    // row is shown as interrupted.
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
    // Without `counts` the port still gets its message and its failed row, but the exit code stays
    // as it was.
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
    // The first reason stays if the port is blocked again. No failure is set here, since the port
    // may yet serve instruments; exitCodeUnlocked() decides that at the end.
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

// Empty both when the platform cannot tell device paths and when it knows none for this number.
std::string StationLog::deviceOf(std::int32_t comNumber) const {
    if (!context_.platform.devicePathOf) {
        return {};
    }
    return context_.platform.devicePathOf(comNumber).value_or("");
}

// Called with the lock held. After the first loss nothing more goes to the recorder, so the loss
// is reported once.
void StationLog::keep(records::Record record) {
    if (recorder_ == nullptr || recordLost_.load()) {
        return;
    }
    const std::optional<records::RecordLoss> loss = recorder_->keep(record);
    if (!loss) {
        return;
    }
    context_.console.errorLine(fill(context_.language, message::errorLine,
                                    fill(message::recordNotWritten, loss->sink, loss->error.text)));
    // Atomic because recordLost() reads it without the lock; the station's loop sees it on its
    // next turn and stops the line.
    recordLost_.store(true);
}

void StationLog::printSummary() {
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
    if (!console.quiet()) {
        for (const PortRow& row : rows) {
            console.printLineWhereItCanBe(portSummaryLine(row));
        }
    }
    // Taken only now because portSummaryLine() above locks the same mutex, which one thread cannot
    // take twice. The exit code in the record is worked out before the record is written, so it
    // cannot tell of that record's own loss.
    const std::lock_guard held(lock_);
    keep(summaryRecordOf(
        {started_, std::chrono::system_clock::now(), configured, failed, exitCodeUnlocked()}));
    if (recorder_ != nullptr) {
        recorder_->finish();
    }
}

std::string StationLog::portSummaryLine(const PortRow& row) const {
    const std::lock_guard held(lock_);
    const auto never = neverServed_.find(row.comNumber);
    // Having been blocked once is not enough: a port that was let go and then configured 3
    // instruments gets its counts like the others.
    if (row.configured + row.failed == 0 && never != neverServed_.end()) {
        return fill(context_.language, message::portNeverServed, portName(row.comNumber),
                    never->second);
    }
    return fill(context_.language, message::portSummary, portName(row.comNumber), row.configured,
                row.failed);
}

int StationLog::exitCode() const {
    const std::lock_guard held(lock_);
    return exitCodeUnlocked();
}

// For callers that already hold the lock, as printSummary() does. A later success doesn't clear a
// failure: one failed instrument followed by ten configured ones still gives the failure's code.
int StationLog::exitCodeUnlocked() const {
    if (recordLost_.load()) {
        return toInt(ExitCode::recordNotWritten);
    }
    if (interruptedMidway_) {
        return toInt(ExitCode::interrupted);
    }
    // Only blocked ports lead here, since refusing a port sets lastFailure_. If another port had
    // served even one instrument, the blocked one would not change the code.
    if (!lastFailure_ && written_ == 0 && !neverServed_.empty()) {
        return toInt(ExitCode::portProblem);  // the station served nothing
    }
    return toInt(lastFailure_.value_or(ExitCode::done));
}

}  // namespace dm::cli
