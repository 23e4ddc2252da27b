/*
 * Runs one instrument through the configuration, keeps the outcome as a record and renders such a
 * record as a single line of text. provisionInstrument fills the record from the RunResult and two
 * clocks; provisionLine reads only the record and the port facts, so it can be called at any later
 * time and in either language.
 */
#include "session/provisioning.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "session/instrument_runs.hpp"
#include "support/gbk.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Converted to UTF-8 first and escaped after, so that control characters sent by the instrument
// cannot break up the printed line.
std::string versionText(const ProvisionRecord& record) {
    return withControlsEscaped(gbkToUtf8(record.version));
}

}  // namespace

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
    // The two platforms' functions take the same arguments in opposite order.
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string provisionLine(const ProvisionRecord& record, Language language,
                          const PortFacts& facts) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", record.seconds);
    // Count, time, port, version and duration open every line, whatever the outcome; an instrument
    // whose version was never read shows "-". A run of 12.34 seconds appears as 12.3.
    std::string line = std::string("#").append(std::to_string(record.count)) + "  " + record.time +
                       "  " + portName(record.comNumber) + "  " +
                       (record.version.empty() ? "-" : versionText(record)) + "  " +
                       fill(language, message::seconds, seconds) + "  ";
    if (!record.failure) {
        return line + fill(language, message::configured);
    }
    const FailureKind kind = record.failure->kind;
    // An interruption needs no reason, only the state in which the values were left.
    if (kind == FailureKind::interrupted) {
        return line + fill(language, message::interruptedWith, describe(record.state));
    }
    const BilingualText reason = messageOf(*record.failure, facts);
    // A read-back that differs has said it all, and so has a working command
    // that did not go out after the values were verified.
    if (kind == FailureKind::readBackDiffers || kind == FailureKind::workingNotSent) {
        return line + fill(language, message::failedBecause, reason);
    }
    return line + fill(language, message::failedBecauseWith, reason, describe(record.state));
}

ProvisionRecord provisionInstrument(PortSession& session, const Profile& profile, int count,
                                    VersionCheck check) {
    ProvisionRecord record;
    record.count = count;
    record.started = std::chrono::system_clock::now();
    record.time = utcTimestamp(record.started);
    record.comNumber = session.comNumber();
    // The duration comes from the steady clock, so setting the system time during a run cannot
    // distort it. started and ended use the system clock because they name moments.
    const auto started = Clock::now();
    RunResult run = configureInstrument(session, profile, check);
    record.version = run.version;
    // From here on parts of run are moved out; read nothing from it again but the plain members
    // copied below.
    record.failure = std::move(run.failure);
    record.state = run.state;
    record.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    record.ended = std::chrono::system_clock::now();
    record.written = std::move(run.written);
    record.readBack = std::move(run.readBack);
    record.connected = run.connected;
    record.working = run.working;
    return record;
}

}  // namespace dm::cli
