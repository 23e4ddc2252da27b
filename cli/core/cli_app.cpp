#include "cli_app.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "buildinfo/build_info.hpp"
#include "cli_context.hpp"
#include "command_line/command_line.hpp"
#include "interrupt.hpp"
#include "language/messages.hpp"
#include "language/texts.hpp"
#include "output/run_output.hpp"
#include "profiles/profile_file.hpp"
#include "records/records_command.hpp"
#include "session/failure_report.hpp"
#include "session/instrument_runs.hpp"
#include "session/provisioning.hpp"
#include "session/setting_mode_wait.hpp"
#include "station/port_list.hpp"
#include "station/station.hpp"
#include "support/gbk.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A command line or a profile that is refused: exit code 1, nothing sent.
int refuse(Console& console, Language language, bool json, std::string_view word,
           const BilingualText& problem, std::int32_t port) {
    // The JSON object comes in addition to the error line, which is printed in both modes.
    if (json) {
        console.printJson(failureJson({word, problem, ExitCode::badUsage, port, {}}, language));
    }
    // Only a usage error gets the hint about usage; a bad profile's problem is shown as it is.
    const BilingualText shown = word == badUsageWord ? fill(message::usageHint, problem) : problem;
    console.errorLine(fill(language, message::errorLine, shown));
    return toInt(ExitCode::badUsage);
}

bool opensPorts(Command command) {
    return command == Command::read || command == Command::write || command == Command::provision;
}

// What the run cannot rely on, said before anything else: a folder refused
// is someone's doing, so it is said without -v too.
void tellCaveats(const CliContext& context, Command command) {
    Console& console = context.console;
    if (!context.platform.linkFolderProblem.empty()) {
        console.errorRemark(context.say(fill(
            message::linkFolderIgnored, withControlsEscaped(context.platform.linkFolderProblem))));
    }
    if (!opensPorts(command)) {
        return;  // the claims' folder is looked for (and made) only by a run that claims
    }
    if (const auto reason = context.platform.link.claims.unavailableReason()) {
        console.errorRemark(
            context.say(fill(message::claimsUnavailable, withControlsEscaped(*reason))));
    }
}

// A run that writes is refused where no claim can be held, unless told
// otherwise: another dualmaster program could write the same instrument
// at the same time. Exit code 2, nothing sent.
std::optional<int> refuseUnclaimed(const CliContext& context, const CommandLine& line) {
    if (line.withoutClaims ||
        (line.command != Command::write && line.command != Command::provision)) {
        return std::nullopt;
    }
    const auto reason = context.platform.link.claims.unavailableReason();
    if (!reason) {
        return std::nullopt;
    }
    const BilingualText problem = fill(message::writeUnclaimed, withControlsEscaped(*reason));
    if (context.json) {
        context.console.printJson(failureJson(
            {claimsUnavailableWord, problem, ExitCode::portProblem, portNamed(line), {}},
            context.language));
    }
    context.console.errorLine(fill(context.language, message::errorLine, problem));
    return toInt(ExitCode::portProblem);
}

int runPorts(const CliContext& context, bool json) {
    Console& console = context.console;
    const std::vector<PortInfo> ports = presentPorts(context.platform);
    if (json) {
        using Json = nlohmann::ordered_json;
        Json list = Json::array();
        for (const PortInfo& port : ports) {
            list.push_back({{"port", portName(port.comNumber)},
                            {"number", port.comNumber},
                            {"name", port.friendlyName},
                            {"device", port.device ? Json(*port.device) : Json()}});
        }
        // A device path need not be UTF-8: replaced, never thrown.
        console.printJson(list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
        return toInt(ExitCode::done);
    }
    if (ports.empty()) {
        console.errorRemark(context.say(fill(message::noPorts)));
    }
    // Names and paths come from devices and links: a control character in
    // one (a tab, a line end, an escape) is shown escaped, so that each port
    // stays one line of three fields.
    for (const PortInfo& port : ports) {
        std::string line = portName(port.comNumber) + '\t' + withControlsEscaped(port.friendlyName);
        if (port.device) {
            line += '\t';
            line += withControlsEscaped(*port.device);
        }
        console.printLine(line);
    }
    return toInt(ExitCode::done);
}

// Waits for the setting window when asked; none: go on.
std::optional<Failure> reachInstrument(const CliContext& context, PortSession& session,
                                       int waitSeconds) {
    if (waitSeconds <= 0) {
        return std::nullopt;
    }
    // The deadline is on the steady clock, so setting the system time during the wait neither
    // shortens nor stretches it.
    std::optional<Failure> failure =
        awaitSettingMode(session, Clock::now() + std::chrono::seconds(waitSeconds),
                         showWaiting(context, session.comNumber()));
    // Cleared after success and failure alike, before the caller prints its values or its error.
    context.console.clearProgress();
    return failure;
}

int runRead(const CliContext& context, const CommandLine& line) {
    PortSession session(context.portPlatform(), line.port, context.stop, context.trace.sink(),
                        line.pace);
    RunResult run;
    run.failure = reachInstrument(context, session, line.waitSeconds);
    if (!run.failure) {
        run = readInstrument(session);
    }
    session.release();
    // Values read are shown, also when only the working command failed; with
    // --json a failure is the one object on standard output.
    if (run.instrument && !(context.json && run.failure)) {
        if (context.json) {
            context.console.printJson(
                profileJson(run.instrument->values, gbkToUtf8(run.instrument->version)));
        } else {
            printValues(context, *run.instrument);
        }
    }
    return reportRun(context, run, RunKind::read);
}

int runWrite(const CliContext& context, const CommandLine& line, const Profile& profile) {
    PortSession session(context.portPlatform(), line.port, context.stop, context.trace.sink(),
                        line.pace);
    RunResult run;
    run.failure = reachInstrument(context, session, line.waitSeconds);
    if (!run.failure) {
        run = configureInstrument(session, profile,
                                  line.checkVersion ? VersionCheck::profiles : VersionCheck::none);
    }
    session.release();
    if (run.instrument && context.json && !run.failure) {
        context.console.printJson(
            profileJson(run.instrument->values, gbkToUtf8(run.instrument->version)));
    } else if (run.instrument && !context.json && !context.console.quiet()) {
        context.console.printLine(context.say(fill(message::writtenAndVerified)));
        printValues(context, *run.instrument);
    }
    return reportRun(context, run, RunKind::write);
}

// The profile a command names: `write PORT PROFILE`, `write PORT
// key=value...`, `provision PROFILE`, `check PROFILE`.
ProfileResult profileOf(const CommandLine& line, std::string& source) {
    const std::vector<std::string>& arguments = line.profileArguments;
    if (line.command != Command::write ||
        (arguments.size() == 1 && arguments.front().find('=') == std::string::npos)) {
        return loadProfile(arguments.front(), stdin, &source);
    }
    return parseProfileAssignments(arguments);
}

// A profile's path as a record names it: whole, so that it still says which
// file it was wherever the record is read; "-" for standard input.
std::string recordedPath(const std::string& path) {
    if (path == "-") {
        return path;
    }
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.string();
}

StationOptions stationOptionsOf(const ProvisionOptions& provision, const CommandLine& line,
                                const std::string& profileSource) {
    StationOptions options;
    options.records = provision.records;
    options.records.profilePath = recordedPath(line.profileArguments.front());
    options.records.profileSource = profileSource;
    options.ports = provision.ports;
    options.pace = provision.pace;
    if (provision.count > 0) {
        options.limit = provision.count;
    }
    options.records.jsonPath = provision.reportPath;
    options.checkVersion = provision.checkVersion;
    return options;
}

int runCommand(const CliContext& context, const CommandLine& line) {
    if (line.command == Command::ports) {
        return runPorts(context, line.json);
    }
    if (line.command == Command::read) {
        return runRead(context, line);
    }
    if (line.command == Command::records) {
        return runRecords(context, line.records);
    }
    // Profiles are checked before anything is sent.
    std::string source;  // what the records name the profile by
    const ProfileResult profile = profileOf(line, source);
    if (!profile.profile) {
        return refuse(context.console, context.language, context.json, badProfileWord,
                      profile.error, portNamed(line));
    }
    if (line.checkVersion && !profile.profile->version) {
        return refuse(context.console, context.language, context.json, badProfileWord,
                      fill(message::checkVersionWithoutVersion), portNamed(line));
    }
    switch (line.command) {
        case Command::write:
            return runWrite(context, line, *profile.profile);
        case Command::provision:
            return runStation(context, *profile.profile,
                              stationOptionsOf(line.provision, line, source));
        default:
            context.console.printJson(canonicalProfileJson(*profile.profile));
            return toInt(ExitCode::done);
    }
}

// A run whose output did not go out whole has not done its job, whatever
// it did on the line: standard error says so where it still can.
int withOutputChecked(Console& console, Language language, int exitCode) {
    const std::optional<OutputLoss> loss = console.firstLoss();
    if (!loss) {
        return exitCode;
    }
    if (loss->standardOutput) {
        const BilingualText cause = loss->code != 0
                                        ? fill(message::systemError, loss->text, loss->code)
                                        : BilingualText{"?", "?"};
        console.errorLine(
            fill(language, message::errorLine, fill(message::outputNotWritten, cause)));
    }
    return toInt(ExitCode::recordNotWritten);
}

}  // namespace

int runCli(int argc, const char* const* argv, const CliPlatform& platform, Console& console) {
    // A line that cannot be written stops the run as Ctrl+C does: nobody
    // would learn what it did next.
    console.watchLoss([] { requestInterrupt(); });
    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    // The help and its errors are in the language of --lang, which is
    // therefore read before the parser is built.
    const EarlyOptions early = earlyOptions(arguments);
    const Language language = chosenLanguage(
        early.languageWord ? languageNamed(*early.languageWord) : std::nullopt, platform.locale);
    const ParsedCommandLine parsed = parseCommandLine(arguments, language);
    switch (parsed.outcome) {
        case ParsedCommandLine::Outcome::help: {
            std::string_view help = parsed.help;
            while (help.ends_with('\n')) {
                help.remove_suffix(1);
            }
            console.printLine(help);
            return withOutputChecked(console, language, toInt(ExitCode::done));
        }
        case ParsedCommandLine::Outcome::version:
            console.printLine("dualmaster-cli " + buildinfo::versionLine());
            return withOutputChecked(console, language, toInt(ExitCode::done));
        case ParsedCommandLine::Outcome::badUsage:
            return withOutputChecked(console, language,
                                     refuse(console, language, early.json, badUsageWord,
                                            parsed.problem, portNamed(parsed.line)));
        case ParsedCommandLine::Outcome::run:
            break;
    }
    const CommandLine& line = parsed.line;
    console.setQuiet(line.quiet);
    Trace trace(console, language, line.verbose);
    const CliContext context{platform, console, language, trace, interruptRequest(), line.json};
    tellCaveats(context, line.command);
    if (const auto refused = refuseUnclaimed(context, line)) {
        return withOutputChecked(console, language, *refused);
    }
    return withOutputChecked(console, language, runCommand(context, line));
}

}  // namespace dm::cli
