/*
 * Runs the configuration of one instrument and words the outcome twice: as a line for a person and
 * as a JSON line for a report. provisionInstrument fills a ProvisionRecord from the session and
 * the RunResult, and both formatters read only that record, the language and the port facts.
 * Version bytes are kept as GBK in the record and turned into UTF-8 when a line is made.
 */
#include "provisioning.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "instrument_runs.hpp"
#include "messages.hpp"
#include "support/gbk.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Three words cover the outcomes: Ctrl+C is told apart from a real failure, and the other failure
// kinds share "failed".
std::string_view resultName(const ProvisionRecord& record) {
    if (!record.failure) {
        return "ok";
    }
    return record.failure->kind == FailureKind::interrupted ? "interrupted" : "failed";
}

// Control characters are escaped after the conversion, because the bytes come from the instrument
// and go to a terminal. The JSON line needs no such step, as dump escapes them itself.
std::string versionText(const ProvisionRecord& record) {
    return withControlsEscaped(gbkToUtf8(record.version));
}

}  // namespace

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of gmtime_r.
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    // A text such as 2026-12-21T08:00:05Z takes 20 characters and the terminating zero, so 32
    // leaves room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string provisionLine(const ProvisionRecord& record, Language language,
                          const PortFacts& facts) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f", record.seconds);
    // Fields are parted by two spaces, and an empty version shows as "-" so that the columns keep
    // their places.
    std::string line = std::string("#").append(std::to_string(record.count)) + "  " + record.time +
                       "  " + portName(record.comNumber) + "  " +
                       (record.version.empty() ? "-" : versionText(record)) + "  " +
                       fill(language, message::seconds, seconds) + "  ";
    if (!record.failure) {
        return line + fill(language, message::configured);
    }
    const FailureKind kind = record.failure->kind;
    if (kind == FailureKind::interrupted) {
        // An interruption gives no reason, only the write state, which tells what the instrument
        // may hold now.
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

std::string provisionJsonLine(const ProvisionRecord& record, Language language,
                              const PortFacts& facts) {
    using Json = nlohmann::ordered_json;
    // ordered_json keeps the order of insertion, so the assignments below fix the order of the
    // keys in the line.
    Json line;
    line["count"] = record.count;
    line["time"] = record.time;
    line["port"] = portName(record.comNumber);
    line["version"] = gbkToUtf8(record.version);
    line["result"] = resultName(record);
    // A default Json is null: the key is present after a success too, as is "reason" below.
    line["failure"] = record.failure ? Json(machineWord(record.failure->kind)) : Json();
    line["exit_code"] = toInt(record.failure ? exitCodeOf(record.failure->kind) : ExitCode::done);
    line["state"] = machineWord(record.state);
    line["reason"] = record.failure ? Json(messageOf(*record.failure, facts).in(language)) : Json();
    // Rounds to three decimals, so 3.14159 becomes 3.142.
    line["seconds"] = std::round(record.seconds * 1000) / 1000;
    // What the instrument sent is not always UTF-8: replaced, never thrown.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

ProvisionRecord provisionInstrument(PortSession& session, const Profile& profile, int count,
                                    VersionCheck check) {
    ProvisionRecord record;
    record.count = count;
    record.time = utcTimestamp(std::chrono::system_clock::now());
    record.comNumber = session.comNumber();
    // The duration comes from the steady clock, so setting the system clock during a run cannot
    // distort it; the timestamp above marks the start.
    const auto started = Clock::now();
    RunResult run = configureInstrument(session, profile, check);
    record.version = run.version;
    record.failure = std::move(run.failure);
    record.state = run.state;
    record.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return record;
}

}  // namespace dm::cli
