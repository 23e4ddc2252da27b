#include "cli_app.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "interrupt.hpp"
#include "messages.hpp"
#include "profile_file.hpp"
#include "provisioning.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The rest of the program speaks Chinese only: so do its profile messages.
constexpr Language language = Language::chinese;

// The window's labels for the ten parameters, in wire order.
constexpr std::array<TextView, parameterCount> parameterLabels = {
    literal::com1BaudLabel,    literal::com1ParityLabel, literal::com2BaudLabel,
    literal::com2ParityLabel,  literal::com3BaudLabel,   literal::com3ParityLabel,
    literal::com4BaudLabel,    literal::com4ParityLabel, literal::timeoutLabel,
    literal::pollIntervalLabel};

int report(Console& console, const Failure& failure) {
    if (!failure.shown) {
        console.errorLine("错误：" + failure.message);
    }
    return toInt(failure.code);
}

int reportInterrupted(Console& console, const Session& session) {
    console.errorLine("已中断：" + std::string(describe(session.writeState())));
    return toInt(ExitCode::interrupted);
}

int badUsage(Console& console, const std::string& message) {
    console.errorLine("错误：" + message);
    return toInt(ExitCode::badUsage);
}

void printParameters(Console& console, const Session& session) {
    // What the instrument sent may hold control characters: shown escaped.
    console.printLine(gbkToUtf8(literal::versionLabel) + withControlsEscaped(session.version()));
    const ParameterTexts values = session.shownValues();
    for (std::size_t field = 0; field < parameterCount; ++field) {
        console.printLine(gbkToUtf8(parameterLabels[field]) +
                          withControlsEscaped(gbkToUtf8(values[field])));
    }
}

// Waits for the setting window when asked, else takes the port as it is.
Step reachPort(Session& session, std::int32_t port, double waitSeconds) {
    if (waitSeconds > 0) {
        const auto wait =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds));
        return session.awaitSettingMode(port, Clock::now() + wait);
    }
    return session.choosePort(port);
}

// A failure, or the end of an interrupted run; the instrument goes back to
// working mode whenever the link is still up and nobody pressed Ctrl+C.
int finish(Console& console, Session& session, const Step& failure) {
    session.disconnect();
    if (interrupted()) {
        return reportInterrupted(console, session);
    }
    return failure ? report(console, *failure) : toInt(ExitCode::done);
}

int runPorts(const CliPlatform& platform, Console& console, bool json) {
    Session session(platform, console, false);
    const std::vector<PortInfo> ports = session.ports();
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortInfo& port : ports) {
            list.push_back({{"port", portName(port.comNumber)},
                            {"number", port.comNumber},
                            {"name", port.friendlyName},
                            {"device", port.device ? nlohmann::ordered_json(*port.device)
                                                   : nlohmann::ordered_json()}});
        }
        console.printJson(list.dump(2) + "\n");
        return toInt(ExitCode::done);
    }
    if (ports.empty()) {
        console.errorLine("没有找到串口");
    }
    for (const PortInfo& port : ports) {
        console.printLine(portName(port.comNumber) + "\t" + port.friendlyName +
                          (port.device ? "\t" + *port.device : std::string()));
    }
    return toInt(ExitCode::done);
}

int runRead(Session& session, Console& console, std::int32_t port, bool json, double wait) {
    Step failure = reachPort(session, port, wait);
    if (!failure) {
        failure = session.connect();
    }
    if (!failure) {
        if (json) {
            console.printJson(profileJson(session.shownValues(), session.version()));
        } else {
            printParameters(console, session);
        }
    }
    return finish(console, session, failure);
}

int runWrite(Session& session, Console& console, std::int32_t port, const Profile& profile,
             double wait) {
    Step failure = reachPort(session, port, wait);
    if (!failure) {
        failure = session.connect();
    }
    if (!failure) {
        failure = session.writeAndVerify(profile);
    }
    if (!failure) {
        console.printLine("设置成功，读回核对一致：");
        printParameters(console, session);
    } else if (failure->code != ExitCode::interrupted && !interrupted()) {
        report(console, *failure);
        if (failure->code != ExitCode::readBackDiffers) {
            console.errorLine(std::string(describe(session.writeState())));
        }
        failure->shown = true;
    }
    return finish(console, session, failure);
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
    app.add_flag("-v,--verbose", verbose, "显示每条发送的命令和收到的回复（带时间，转义）");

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
    std::string provisionPort;
    std::string reportPath;
    CLI::App* provision = app.add_subcommand("provision", "生产线：逐台配置仪表，按 Ctrl+C 结束");
    provision->add_option("PROFILE", profilePath, "配置文件")->required();
    provision->add_option("--port", provisionPort, "只用这个串口；不给时等待新出现的串口");
    provision->add_option("--report", reportPath, "每台仪表追加一行JSON到这个文件");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        if (code == 0) {
            console.printJson(out.str());
            return toInt(ExitCode::done);
        }
        return badUsage(console, std::string(error.what()) + "（dualmaster-cli --help 查看用法）");
    }

    if (ports->parsed()) {
        return runPorts(platform, console, portsJson);
    }
    // provision without --port takes each port that appears (0).
    std::int32_t comNumber = 0;
    if (!provision->parsed() || provision->count("--port") > 0) {
        const std::string& portText = provision->parsed() ? provisionPort : port;
        const auto number = portNumberOf(portText);
        if (!number) {
            return badUsage(console, fill(language, message::badPortName, shortened(portText)));
        }
        comNumber = *number;
    }

    // Profiles are checked before anything is sent.
    std::optional<Profile> profile;
    if (write->parsed() || provision->parsed()) {
        const ProfileResult parsed =
            write->parsed() ? writeProfile(writeArguments) : loadProfile(profilePath);
        if (!parsed.profile) {
            return badUsage(console, parsed.error.in(language));
        }
        profile = parsed.profile;
    }

    Session session(platform, console, verbose);
    if (read->parsed()) {
        return runRead(session, console, comNumber, readJson, wait);
    }
    if (write->parsed()) {
        return runWrite(session, console, comNumber, *profile, wait);
    }
    return runProvision(session, console, *profile, comNumber,
                        reportPath.empty() ? std::nullopt : std::optional(reportPath));
}

}  // namespace dm::cli
