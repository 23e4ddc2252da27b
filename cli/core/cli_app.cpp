#include "cli_app.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_context.hpp"
#include "instrument_runs.hpp"
#include "interrupt.hpp"
#include "messages.hpp"
#include "port_list.hpp"
#include "profile_file.hpp"
#include "provisioning.hpp"
#include "run_output.hpp"
#include "setting_mode_wait.hpp"
#include "station.hpp"
#include "station_options.hpp"
#include "support/gbk.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

int badUsage(Console& console, Language language, const BilingualText& message) {
    console.errorLine(fill(language, message::errorLine, message));
    return toInt(ExitCode::badUsage);
}

// What -v says before anything else: what this run cannot rely on.
void traceCaveats(const CliContext& context) {
    if (!context.platform.linkFolderProblem.empty()) {
        context.trace.note(fill(message::linkFolderIgnored,
                                withControlsEscaped(context.platform.linkFolderProblem)));
    }
    if (const auto reason = context.platform.claims.unavailableReason()) {
        context.trace.note(fill(message::claimsUnavailable, withControlsEscaped(*reason)));
    }
}

int runPorts(const CliContext& context, bool json) {
    Console& console = context.console;
    if (!context.platform.linkFolderProblem.empty()) {
        console.errorLine(context.say(fill(
            message::linkFolderIgnored, withControlsEscaped(context.platform.linkFolderProblem))));
    }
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
        console.errorLine(context.say(fill(message::noPorts)));
    }
    // Names and paths come from devices and links: a control character in
    // one (a tab, a line end, an escape) is shown escaped, so that each port
    // stays one line of three fields.
    for (const PortInfo& port : ports) {
        console.printLine(portName(port.comNumber) + "\t" + withControlsEscaped(port.friendlyName) +
                          (port.device ? "\t" + withControlsEscaped(*port.device) : std::string()));
    }
    return toInt(ExitCode::done);
}

// Waits for the setting window when asked; none: go on.
std::optional<Failure> reachInstrument(const CliContext& context, PortSession& session,
                                       double waitSeconds) {
    if (waitSeconds <= 0) {
        return std::nullopt;
    }
    const auto wait =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds));
    std::optional<Failure> failure =
        awaitSettingMode(session, Clock::now() + wait, showWaiting(context, session.comNumber()));
    context.console.clearProgress();
    return failure;
}

int runRead(const CliContext& context, std::int32_t port, bool json, double wait) {
    PortSession session(context.portPlatform(), port, context.stop, context.trace.sink());
    RunResult run;
    run.failure = reachInstrument(context, session, wait);
    if (!run.failure) {
        run = readInstrument(session);
    }
    session.release();
    // Values read are shown, also when only the working command failed.
    if (run.instrument) {
        if (json) {
            context.console.printJson(
                profileJson(run.instrument->values, gbkToUtf8(run.instrument->version)));
        } else {
            printValues(context, *run.instrument);
        }
    }
    return reportRun(context, run, RunKind::read);
}

int runWrite(const CliContext& context, std::int32_t port, const Profile& profile, double wait) {
    PortSession session(context.portPlatform(), port, context.stop, context.trace.sink());
    RunResult run;
    run.failure = reachInstrument(context, session, wait);
    if (!run.failure) {
        run = configureInstrument(session, profile);
    }
    session.release();
    if (run.instrument) {
        context.console.printLine(context.say(fill(message::writtenAndVerified)));
        printValues(context, *run.instrument);
    }
    return reportRun(context, run, RunKind::write);
}

// `write PORT PROFILE` or `write PORT key=value...`.
ProfileResult writeProfile(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments.front().find('=') == std::string::npos) {
        return loadProfile(arguments.front());
    }
    return parseProfileAssignments(arguments);
}

}  // namespace

int runCli(int argc, const char* const* argv, const CliPlatform& platform, Console& console) {
    CLI::App app{"dualmaster-cli：两主一从仪表的命令行设置工具", "dualmaster-cli"};
    app.require_subcommand(1);
    app.fallthrough();
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "显示每条发出的命令和收到的回复（带时间，转义）");
    std::string languageWord;
    app.add_option("--lang", languageWord, "输出的语言：zh（中文）或 en（英文）；不给时按区域设置");

    bool portsJson = false;
    CLI::App* ports = app.add_subcommand("ports", "列出现有的串口");
    ports->add_flag("--json", portsJson, "以JSON输出");

    std::string port;
    double wait = 0;
    bool readJson = false;
    CLI::App* read = app.add_subcommand("read", "读取仪表的版本号和十个参数");
    read->add_option("PORT", port, "串口，如 COM5 或 5")->required();
    read->add_flag("--json", readJson, "以配置文件（JSON）输出");
    read->add_option("--wait", wait, "等待仪表上电设置状态的秒数（期间反复发送设置命令）")
        ->check(CLI::Range(0.0, 86400.0));

    std::vector<std::string> writeArguments;
    CLI::App* write = app.add_subcommand("write", "写入参数并读回核对");
    write->add_option("PORT", port, "串口，如 COM5 或 5")->required();
    write->add_option("PROFILE_OR_VALUES", writeArguments, "配置文件，或 键=值 …")->required();
    write->add_option("--wait", wait, "等待仪表上电设置状态的秒数（期间反复发送设置命令）")
        ->check(CLI::Range(0.0, 86400.0));

    std::string profilePath;
    StationArguments station;
    std::string reportPath;
    CLI::App* provision = app.add_subcommand("provision", "生产线：逐台配置仪表，按 Ctrl+C 结束");
    provision->add_option("PROFILE", profilePath, "配置文件")->required();
    addStationOptions(*provision, station);
    provision->add_option("--report", reportPath, "每台仪表追加一行JSON到这个文件");

    const auto named = [&languageWord] {
        return languageWord.empty() ? std::nullopt : languageNamed(languageWord);
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const Language language = chosenLanguage(named(), platform.locale);
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        if (code == 0) {
            console.printJson(out.str());
            return toInt(ExitCode::done);
        }
        return badUsage(console, language, fill(message::usageHint, std::string(error.what())));
    }
    if (!languageWord.empty() && !named()) {
        return badUsage(console, chosenLanguage(std::nullopt, platform.locale),
                        fill(message::badLanguage, shortened(languageWord)));
    }
    const Language language = chosenLanguage(named(), platform.locale);
    Trace trace(console, language, verbose);
    const CliContext context{platform, console, language, trace, interruptRequest()};
    traceCaveats(context);

    if (ports->parsed()) {
        return runPorts(context, portsJson);
    }
    std::int32_t comNumber = 0;
    StationOptions stationOptions;
    if (provision->parsed()) {
        const StationChoice choice = stationChoiceOf(station);
        if (choice.problem) {
            return badUsage(console, language, *choice.problem);
        }
        stationOptions.ports = choice.ports;
        stationOptions.pace = choice.pace;
    } else {
        const auto number = portNumberOf(port);
        if (!number) {
            return badUsage(console, language, fill(message::badPortName, shortened(port)));
        }
        comNumber = *number;
    }

    // Profiles are checked before anything is sent.
    std::optional<Profile> profile;
    if (write->parsed() || provision->parsed()) {
        const ProfileResult parsed =
            write->parsed() ? writeProfile(writeArguments) : loadProfile(profilePath);
        if (!parsed.profile) {
            return badUsage(console, language, parsed.error);
        }
        profile = parsed.profile;
    }

    if (read->parsed()) {
        return runRead(context, comNumber, readJson, wait);
    }
    if (write->parsed()) {
        return runWrite(context, comNumber, *profile, wait);
    }
    if (!reportPath.empty()) {
        stationOptions.reportPath = reportPath;
    }
    return runStation(context, *profile, stationOptions);
}

}  // namespace dm::cli
