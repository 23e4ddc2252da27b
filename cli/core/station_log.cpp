#include "station_log.hpp"

#include "instrument_record.hpp"
#include "messages.hpp"
#include "record_messages.hpp"
#include "texts.hpp"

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
    // A port that merely appeared is reported and shown as failed, but leaves the exit code as it
    // was.
    if (counts) {
        lastFailure_ = exitCodeOf(failure.kind);
    }
}

std::string StationLog::deviceOf(std::int32_t comNumber) const {
    if (!context_.platform.devicePathOf) {
        return {};
    }
    return context_.platform.devicePathOf(comNumber).value_or("");
}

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
    console.printLine(fill(context_.language, message::lineSummary, configured, failed));
    for (const PortRow& row : rows) {
        console.printRemark(fill(context_.language, message::portSummary, portName(row.comNumber),
                                 row.configured, row.failed));
    }
    const std::lock_guard held(lock_);
    keep(summaryRecordOf(
        {started_, std::chrono::system_clock::now(), configured, failed, exitCodeUnlocked()}));
    if (recorder_ != nullptr) {
        recorder_->finish();
    }
}

int StationLog::exitCode() const {
    const std::lock_guard held(lock_);
    return exitCodeUnlocked();
}

int StationLog::exitCodeUnlocked() const {
    if (recordLost_.load()) {
        return toInt(ExitCode::recordNotWritten);
    }
    if (interruptedMidway_) {
        return toInt(ExitCode::interrupted);
    }
    return toInt(lastFailure_.value_or(ExitCode::done));
}

}  // namespace dm::cli
