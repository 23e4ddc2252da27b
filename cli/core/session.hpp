#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console.hpp"
#include "exit_codes.hpp"
#include "headless_window.hpp"
#include "link/command_protocol.hpp"
#include "profile.hpp"
#include "serial/port_claims.hpp"
#include "serial/port_enumerator.hpp"
#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"
#include "window/main_window.hpp"

namespace dm::cli {

// What the platform gives the program: the same pieces the window's front
// end uses, and (on Linux) the device behind a COM number.
struct CliPlatform {
    EventPump& pump;
    SerialChannel& channel;
    PortEnumerator& ports;
    const PerformanceCounter& counter;
    PortClaims& claims;
    std::function<std::optional<std::string>(std::int32_t comNumber)> devicePathOf;
};

struct PortInfo {
    std::int32_t comNumber = 0;
    std::string friendlyName;           // UTF-8
    std::optional<std::string> device;  // Linux: the device path
};

// Why a step failed. `message` is UTF-8 for a person; `shown` says the
// window already put it on standard error (a message box of the window).
struct Failure {
    ExitCode code = ExitCode::instrumentSilent;
    std::string message;
    bool shown = false;
};
using Step = std::optional<Failure>;  // none: the step succeeded

// How far a write got, for an interrupted or failed run.
enum class WriteState { notWritten, writtenNotVerified, verified };

// The window's logic over a window without a screen, driven as a user
// would: clicks on 连接按钮, 读取按钮 and 设置按钮, a choice in 串口号组合框,
// the ten parameter controls read and set. Everything the instrument is
// told comes from the logic; the session only learns the outcome from the
// messages the logic shows and the controls' contents.
class Session {
public:
    Session(const CliPlatform& platform, Console& console, bool verbose);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::vector<PortInfo> ports();
    bool portPresent(std::int32_t comNumber);

    // The port chosen in 串口号组合框; a port not in the list fails (exit 2).
    Step choosePort(std::int32_t comNumber);
    // Until the instrument on the port answers the setting command, or the
    // deadline: the port watched while absent, the setting command resent
    // about every half second while present. Then the port is chosen.
    Step awaitSettingMode(std::int32_t comNumber, std::chrono::steady_clock::time_point deadline);
    // Whether the port is gone or its instrument silent to the setting
    // command (one probe).
    bool instrumentGone(std::int32_t comNumber);

    // 连接按钮: the handshake. Then the ten parameters must have been read
    // whole (one more 读取 if the handshake's reply was not usable).
    Step connect();
    Step readParameters();
    // The given values into the controls (the range guard runs), 设置按钮,
    // then 读取按钮 and a comparison of all ten with what was written.
    Step writeAndVerify(const Profile& changes);
    // 连接按钮 again while connected: the working command.
    void disconnect();

    ParameterTexts shownValues() const;
    std::string version() const;  // UTF-8, without the line end
    WriteState writeState() const { return writeState_; }
    void resetWriteState() { writeState_ = WriteState::notWritten; }
    // Waits while the platform's events go on being handled.
    void idle(std::chrono::milliseconds wait) { pause(wait); }

private:
    enum class Probe { noPort, answered, notInSettingMode, silent, openFailed };

    Probe probeSettingMode();
    // A click on 读取按钮 or 设置按钮; a message the operation showed is the
    // failure.
    Step clickOperation(Control button);
    static Failure waitRanOut(std::int32_t comNumber, Probe last);
    // The reply in 接收数据文本框 must carry all ten parameters, each one
    // the window could show.
    Step checkParameterReply() const;
    Failure fromWindowMessages(ExitCode silentCode) const;
    void pause(std::chrono::milliseconds wait);
    void trace(std::string_view direction, std::string_view bytes);

    CliPlatform platform_;
    Console& console_;
    bool verbose_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    HeadlessWindow window_;
    std::unique_ptr<MainWindowLogic> logic_;
    std::vector<Text> messages_;  // shown since the last click
    Text lastReply_;
    WriteState writeState_ = WriteState::notWritten;
};

std::string_view describe(WriteState state);  // UTF-8

}  // namespace dm::cli
