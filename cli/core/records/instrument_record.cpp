/*
 * Turns the outcome of one instrument, or the totals of a run, into the records::Record that the
 * sinks keep. The progress of an instrument is not stored step by step: the helpers derive
 * handshake, write and verify from `connected`, the write state and the exchange that the failure
 * fell in. These three facts must therefore agree, or the steps will contradict each other. Text
 * from the instrument is converted from GBK to UTF-8 on the way.
 */
#include "records/instrument_record.hpp"

#include <algorithm>
#include <cmath>

#include "language/texts.hpp"
#include "support/gbk.hpp"

namespace dm::cli {

namespace {

// False when there is no failure, so callers need not test for one first.
bool failedIn(const ProvisionRecord& record, std::initializer_list<Exchange> exchanges) {
    return record.failure &&
           std::find(exchanges.begin(), exchanges.end(), record.failure->during) != exchanges.end();
}

// "failed", or "interrupted" when Ctrl+C ended the step.
std::string endedStep(const ProvisionRecord& record) {
    return record.failure && record.failure->kind == FailureKind::interrupted ? "interrupted"
                                                                              : "failed";
}

// Without a connection the step ended here, and endedStep says "failed" even if no failure was
// recorded.
std::string handshakeStep(const ProvisionRecord& record) {
    return record.connected ? "ok" : endedStep(record);
}

std::string writeStep(const ProvisionRecord& record) {
    if (!record.connected) {
        return "not_reached";
    }
    // Any state beyond notWritten proves that the write went through, whatever failed later.
    if (record.state != WriteState::notWritten) {
        return "ok";
    }
    // Connected, but nothing written: if Ctrl+C came during Exchange::write this gives
    // "interrupted", and verifyStep then gives "not_reached". A failure in another exchange leaves
    // the write "not_reached".
    return failedIn(record, {Exchange::write}) ? endedStep(record) : "not_reached";
}

std::string verifyStep(const ProvisionRecord& record) {
    // Tested before the failure, so an instrument that was verified and then failed on the working
    // command still shows "ok" here.
    if (record.state == WriteState::verified) {
        return "ok";
    }
    if (record.failure && record.failure->kind == FailureKind::readBackDiffers) {
        return "differs";
    }
    if (record.state == WriteState::writtenNotVerified && failedIn(record, {Exchange::readBack})) {
        return endedStep(record);
    }
    return "not_reached";
}

std::string workingStep(RunResult::Working working) {
    switch (working) {
        case RunResult::Working::acknowledged:
            return "acknowledged";
        case RunResult::Working::unacknowledged:
            return "unacknowledged";
        case RunResult::Working::notSent:
            return "not_sent";
        case RunResult::Working::notOwed:
            return "not_reached";
    }
    // Reached only by a value outside the enumerators; the switch has no default, which lets a
    // compiler warn about a case left out.
    return "not_reached";
}

std::string resultOf(const ProvisionRecord& record) {
    if (!record.failure) {
        return "ok";
    }
    return record.failure->kind == FailureKind::interrupted ? "interrupted" : "failed";
}

// Absent values leave the target as it is, so a reader can tell "never read" from an empty text.
// `from` must hold at least valueCount texts.
void copyValues(const std::optional<ParameterTexts>& from,
                std::array<std::optional<std::string>, records::valueCount>& to) {
    if (!from) {
        return;
    }
    for (std::size_t i = 0; i < to.size(); ++i) {
        to[i] = gbkToUtf8((*from)[i]);
    }
}

// The result is still in seconds, rounded to whole milliseconds: 12.34567 becomes 12.346.
double milliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

}  // namespace

records::Record instrumentRecordOf(const ProvisionRecord& record, const std::string& device,
                                   Language language, const PortFacts& facts) {
    records::Record kept;
    kept.count = record.count;
    kept.port = portName(record.comNumber);
    kept.device = device;
    kept.started = records::rfc3339Milliseconds(record.started);
    kept.ended = records::rfc3339Milliseconds(record.ended);
    kept.seconds = milliseconds(record.seconds);
    // An empty version stays unset in the record instead of being kept as an empty text.
    if (!record.version.empty()) {
        kept.version = gbkToUtf8(record.version);
    }
    kept.result = resultOf(record);
    if (record.failure) {
        kept.failure = std::string(machineWord(record.failure->kind));
        kept.reason = messageOf(*record.failure, facts).in(language);
    }
    kept.exitCode = toInt(record.failure ? exitCodeOf(record.failure->kind) : ExitCode::done);
    kept.handshake = handshakeStep(record);
    kept.write = writeStep(record);
    kept.verify = verifyStep(record);
    kept.working = workingStep(record.working);
    kept.state = std::string(machineWord(record.state));
    copyValues(record.written, kept.written);
    copyValues(record.readBack, kept.readBack);
    return kept;
}

// Only the totals are filled in; the steps, port and values keep the defaults of Record.
records::Record summaryRecordOf(const RunTotals& totals) {
    records::Record kept;
    kept.kind = records::Record::Kind::summary;
    kept.started = records::rfc3339Milliseconds(totals.started);
    kept.ended = records::rfc3339Milliseconds(totals.ended);
    kept.seconds =
        milliseconds(std::chrono::duration<double>(totals.ended - totals.started).count());
    // The exit code decides the result, not the count: a run with failed instruments and exit code
    // 0 is "ok".
    kept.result = totals.exitCode == 0 ? "ok" : "failed";
    kept.exitCode = totals.exitCode;
    kept.configured = totals.configured;
    kept.failed = totals.failed;
    return kept;
}

}  // namespace dm::cli
