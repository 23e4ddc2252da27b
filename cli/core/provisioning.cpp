#include "provisioning.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "interrupt.hpp"
#include "profile_file.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An instrument answers the setting command only this long after its
// power-up; past it, an answer on the same port comes from the next one.
constexpr std::chrono::milliseconds settingWindow{5000};
constexpr std::chrono::milliseconds watchPeriod{100};

std::string_view resultName(const ProvisionRecord& record) {
    if (!record.failure) {
        return "ok";
    }
    return record.failure->code == ExitCode::interrupted ? "interrupted" : "failed";
}

std::string_view stateName(WriteState state) {
    switch (state) {
        case WriteState::notWritten:
            return "not_written";
        case WriteState::writtenNotVerified:
            return "written_not_verified";
        case WriteState::verified:
            return "verified";
    }
    return "";
}

std::set<std::int32_t> presentPorts(Session& session) {
    std::set<std::int32_t> numbers;
    for (const PortInfo& port : session.ports()) {
        numbers.insert(port.comNumber);
    }
    return numbers;
}

void pause(Session& session, std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (Clock::now() < until && !interrupted()) {
        session.idle(std::chrono::milliseconds(20));
    }
}

// The first port that is present now and was not before; 0 on Ctrl+C.
std::int32_t awaitAppearingPort(Session& session, Console& console,
                                const std::set<std::int32_t>& known) {
    while (!interrupted()) {
        for (const std::int32_t number : presentPorts(session)) {
            if (!known.contains(number)) {
                console.clearProgress();
                return number;
            }
        }
        console.progress("等待新的串口出现（插上仪表的USB转串口）");
        pause(session, watchPeriod);
    }
    console.clearProgress();
    return 0;
}

// Until the port goes away or the instrument's setting window has closed.
void awaitDeparture(Session& session, Console& console, std::int32_t port,
                    Clock::time_point windowClosed) {
    while (!interrupted() && Clock::now() < windowClosed && session.portPresent(port)) {
        console.progress("等待换下一台仪表");
        pause(session, watchPeriod);
    }
    console.clearProgress();
}

ProvisionRecord provisionOne(Session& session, const Profile& profile, std::int32_t port,
                             int count) {
    ProvisionRecord record;
    record.count = count;
    record.time = utcTimestamp(std::chrono::system_clock::now());
    record.comNumber = port;
    const auto started = Clock::now();
    session.resetWriteState();
    record.failure = session.connect();
    record.version = session.version();
    if (!record.failure) {
        record.failure = session.writeAndVerify(profile);
    }
    session.disconnect();
    if (interrupted() && !record.failure) {
        // Verified, but Ctrl+C came before the working command.
        record.failure = Failure{ExitCode::interrupted, "已中断", false};
    }
    record.state = session.writeState();
    record.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return record;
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

std::string provisionLine(const ProvisionRecord& record) {
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.1f秒", record.seconds);
    std::string line(1, '#');
    line += std::to_string(record.count) + "  " + record.time + "  " + portName(record.comNumber) +
            "  " + (record.version.empty() ? "-" : withControlsEscaped(record.version)) + "  " +
            seconds + "  ";
    if (!record.failure) {
        return line + "成功";
    }
    if (record.failure->code == ExitCode::interrupted) {
        return line + "已中断（" + std::string(describe(record.state)) + "）";
    }
    line += "失败：" + record.failure->message;
    if (record.failure->code != ExitCode::readBackDiffers) {
        // A read-back that differs has said it all.
        line += "（" + std::string(describe(record.state)) + "）";
    }
    return line;
}

std::string provisionJsonLine(const ProvisionRecord& record) {
    nlohmann::ordered_json line;
    line["count"] = record.count;
    line["time"] = record.time;
    line["port"] = portName(record.comNumber);
    line["version"] = record.version;
    line["result"] = resultName(record);
    line["exit_code"] = toInt(record.failure ? record.failure->code : ExitCode::done);
    line["state"] = stateName(record.state);
    line["reason"] =
        record.failure ? nlohmann::ordered_json(record.failure->message) : nlohmann::ordered_json();
    line["seconds"] = std::round(record.seconds * 1000) / 1000;
    return line.dump() + "\n";
}

int runProvision(Session& session, Console& console, const Profile& profile, std::int32_t port,
                 const std::optional<std::string>& reportPath) {
    if (reportPath) {
        if (const auto refused = checkReportPath(*reportPath)) {
            console.errorLine("错误：" + refused->in(Language::chinese));
            return toInt(ExitCode::badUsage);
        }
    }
    if (reportPath && !std::ofstream(*reportPath, std::ios::app | std::ios::binary)) {
        console.errorLine("错误：无法写入报告文件“" + *reportPath + "”");
        return toInt(ExitCode::badUsage);
    }
    std::set<std::int32_t> known = port ? std::set<std::int32_t>{} : presentPorts(session);
    int configured = 0;
    int failed = 0;
    std::optional<ExitCode> lastFailure;
    bool interruptedMidway = false;
    while (!interrupted()) {
        const std::int32_t target = port ? port : awaitAppearingPort(session, console, known);
        if (target == 0 || session.awaitSettingMode(target, Clock::time_point::max()).has_value()) {
            break;  // Ctrl+C while waiting: the normal end of the line
        }
        const auto answered = Clock::now();
        const ProvisionRecord record =
            provisionOne(session, profile, target, configured + failed + 1);
        console.printLine(provisionLine(record));
        if (reportPath) {
            // Appended whole, one line at a time, flushed at once.
            std::ofstream report(*reportPath, std::ios::app | std::ios::binary);
            report << provisionJsonLine(record) << std::flush;
            if (!report) {
                console.errorLine("错误：无法写入报告文件“" + *reportPath + "”");
            }
        }
        if (record.failure) {
            ++failed;
            lastFailure = record.failure->code;
            interruptedMidway = record.failure->code == ExitCode::interrupted;
        } else {
            ++configured;
        }
        if (interruptedMidway) {
            break;
        }
        awaitDeparture(session, console, target, answered + settingWindow);
        if (!port) {
            known = presentPorts(session);
        }
    }
    console.printLine("结束：成功配置" + std::to_string(configured) + "台，失败" +
                      std::to_string(failed) + "台");
    if (interruptedMidway) {
        return toInt(ExitCode::interrupted);
    }
    return toInt(lastFailure.value_or(ExitCode::done));
}

}  // namespace dm::cli
