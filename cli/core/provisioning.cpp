#include "provisioning.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "instrument_runs.hpp"
#include "messages.hpp"
#include "port_list.hpp"
#include "profile_file.hpp"
#include "run_output.hpp"
#include "setting_mode_wait.hpp"
#include "support/gbk.hpp"
#include "support/pumping_delay.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An instrument answers the setting command only this long after its
// power-up; past it, an answer on the same port comes from the next one.
constexpr std::chrono::milliseconds settingWindow{5000};
constexpr std::int32_t watchMilliseconds = 100;

std::string_view resultName(const ProvisionRecord& record) {
    if (!record.failure) {
        return "ok";
    }
    return record.failure->kind == FailureKind::interrupted ? "interrupted" : "failed";
}

std::string versionText(const ProvisionRecord& record) {
    return withControlsEscaped(gbkToUtf8(record.version));
}

BilingualText portList(const std::set<std::int32_t>& numbers) {
    std::vector<std::string> names;
    names.reserve(numbers.size());
    for (const std::int32_t number : numbers) {
        names.push_back(portName(number));
    }
    const std::vector<std::string_view> words(names.begin(), names.end());
    return listOf(words);
}

// The first port present now that was not before; 0 on Ctrl+C. A port that
// goes away is forgotten, so that it counts as new when it comes back.
std::int32_t awaitAppearingPort(const CliContext& context, std::set<std::int32_t>& known) {
    while (!context.stop.load()) {
        const std::set<std::int32_t> present = presentPortNumbers(context.platform);
        for (const std::int32_t number : present) {
            if (!known.contains(number)) {
                context.console.clearProgress();
                return number;
            }
        }
        std::erase_if(known, [&present](std::int32_t number) { return !present.contains(number); });
        context.console.progress(context.say(fill(message::awaitingNewPort)));
        delayPumping(context.platform.pump, watchMilliseconds);
    }
    context.console.clearProgress();
    return 0;
}

// Until the port goes away or the instrument's setting window has closed,
// so that the same instrument is never taken twice.
void awaitDeparture(const CliContext& context, std::int32_t port, Clock::time_point windowClosed) {
    while (!context.stop.load() && Clock::now() < windowClosed &&
           presentPortNumbers(context.platform).contains(port)) {
        context.console.progress(context.say(fill(message::awaitingNextInstrument)));
        delayPumping(context.platform.pump, watchMilliseconds);
    }
    context.console.clearProgress();
}

// The named port is awaited however long it stays away; a port that
// appeared is given up as soon as it goes again.
WaitProgress waitingOn(const CliContext& context, std::int32_t target, std::int32_t named) {
    return [shown = showWaiting(context, target), named](const WaitState& state) {
        return shown(state) && (named != 0 || state.portPresent);
    };
}

void appendToReport(const CliContext& context, AppendFile& report, const std::string& path,
                    const ProvisionRecord& record) {
    if (const auto error =
            report.append(provisionJsonLine(record, context.language, context.platform.facts))) {
        context.console.errorLine(fill(context.language, message::errorLine,
                                       fill(message::reportFile, shortened(path, 200),
                                            fill(message::systemError, error->text, error->code))));
    }
}

}  // namespace

std::string utcTimestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
#ifdef _WIN32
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
    std::string line = "#" + std::to_string(record.count) + "  " + record.time + "  " +
                       portName(record.comNumber) + "  " +
                       (record.version.empty() ? "-" : versionText(record)) + "  " +
                       fill(language, message::seconds, seconds) + "  ";
    if (!record.failure) {
        return line + fill(language, message::configured);
    }
    const FailureKind kind = record.failure->kind;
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

std::string provisionJsonLine(const ProvisionRecord& record, Language language,
                              const PortFacts& facts) {
    using Json = nlohmann::ordered_json;
    Json line;
    line["count"] = record.count;
    line["time"] = record.time;
    line["port"] = portName(record.comNumber);
    line["version"] = gbkToUtf8(record.version);
    line["result"] = resultName(record);
    line["failure"] = record.failure ? Json(machineWord(record.failure->kind)) : Json();
    line["exit_code"] = toInt(record.failure ? exitCodeOf(record.failure->kind) : ExitCode::done);
    line["state"] = machineWord(record.state);
    line["reason"] = record.failure ? Json(messageOf(*record.failure, facts).in(language)) : Json();
    line["seconds"] = std::round(record.seconds * 1000) / 1000;
    // What the instrument sent is not always UTF-8: replaced, never thrown.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

ProvisionRecord provisionInstrument(PortSession& session, const Profile& profile, int count) {
    ProvisionRecord record;
    record.count = count;
    record.time = utcTimestamp(std::chrono::system_clock::now());
    record.comNumber = session.comNumber();
    const auto started = Clock::now();
    RunResult run = configureInstrument(session, profile);
    record.version = run.version;
    record.failure = std::move(run.failure);
    record.state = run.state;
    record.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return record;
}

int runProvision(const CliContext& context, const Profile& profile, std::int32_t port,
                 const std::optional<std::string>& reportPath, int count) {
    Console& console = context.console;
    ReportOpen report;
    if (reportPath) {
        report = openReport(*reportPath);
        if (report.problem) {
            console.errorLine(fill(context.language, message::errorLine, *report.problem));
            return toInt(ExitCode::badUsage);
        }
    }
    std::set<std::int32_t> known;
    if (port == 0) {
        known = presentPortNumbers(context.platform);
        context.trace.note(fill(message::presentPorts, portList(known)));
    }
    // One session for the named port, for the whole run: its claim is held
    // while the line waits too. Without one, a session for each port taken,
    // and the one before ended first (a session binds the channel).
    std::optional<PortSession> session;
    if (port != 0) {
        session.emplace(context.portPlatform(), port, context.stop, context.trace.sink());
    }
    int configured = 0;
    int failed = 0;
    std::optional<ExitCode> lastFailure;
    bool interruptedMidway = false;
    while (!context.stop.load()) {
        if (port == 0) {
            session.reset();
            const std::int32_t appeared = awaitAppearingPort(context, known);
            if (appeared == 0) {
                break;
            }
            session.emplace(context.portPlatform(), appeared, context.stop, context.trace.sink());
        }
        const std::int32_t target = session->comNumber();
        const std::optional<Failure> unusable =
            awaitSettingMode(*session, Clock::time_point::max(), waitingOn(context, target, port));
        console.clearProgress();
        if (unusable && unusable->kind == FailureKind::interrupted) {
            break;  // Ctrl+C while waiting: the normal end of the line
        }
        if (unusable && unusable->kind == FailureKind::portMissing) {
            continue;  // a port that appeared went again: the next one is awaited
        }
        if (unusable) {
            console.errorLine(fill(context.language, message::errorLine,
                                   messageOf(*unusable, context.platform.facts)));
            if (port != 0) {
                lastFailure = exitCodeOf(unusable->kind);
                break;  // the port named cannot be used: waiting changes nothing
            }
            known.insert(target);  // another station's port, or not ours to open
            continue;
        }
        const auto answered = Clock::now();
        const ProvisionRecord record =
            provisionInstrument(*session, profile, configured + failed + 1);
        session->closePort();
        console.printRemark(provisionLine(record, context.language, context.platform.facts));
        if (report.file) {
            appendToReport(context, *report.file, *reportPath, record);
        }
        if (record.failure) {
            ++failed;
            lastFailure = exitCodeOf(record.failure->kind);
            interruptedMidway = record.failure->kind == FailureKind::interrupted;
        } else {
            ++configured;
        }
        if (interruptedMidway || (count > 0 && configured + failed >= count)) {
            break;
        }
        awaitDeparture(context, target, answered + settingWindow);
        if (port == 0) {
            known = presentPortNumbers(context.platform);
        }
    }
    session.reset();
    console.printLine(fill(context.language, message::lineSummary, configured, failed));
    if (interruptedMidway) {
        return toInt(ExitCode::interrupted);
    }
    return toInt(lastFailure.value_or(ExitCode::done));
}

}  // namespace dm::cli
