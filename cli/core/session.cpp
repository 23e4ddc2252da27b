/*
 * Drives the window's logic by simulated clicks and judges each step by what comes back: messages
 * shown, control contents and framed replies. Callbacks installed in the constructor fill
 * messages_, lastReply_ and writeState_, which the step methods then consult. An empty Step means
 * success. writeAndVerify relies on an earlier read, because fields missing from the profile keep
 * whatever their controls show. Ctrl+C is noticed by polling interrupted() around clicks and
 * waits, and is reported ahead of any message the window showed.
 */
#include "session.hpp"

#include <algorithm>
#include <cstdio>

#include "interrupt.hpp"
#include "link/instrument_link.hpp"
#include "window/parameter_controls.hpp"
#include "window/port_discovery.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"
#include "support/pumping_delay.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The setting command goes out about this often while the instrument is
// awaited; a reply (about 25 bytes at 9600 bit/s and 80 ms of silence) comes
// well within the listening time.
constexpr milliseconds probePeriod{500};
// Shorter than probePeriod, so that a probe with no reply still fits into one period.
constexpr milliseconds probeListening{400};
constexpr milliseconds portWatchPeriod{100};

// "，已等待3秒，还剩17秒", or without the rest when there is no deadline.
std::string waitedFor(Clock::time_point started, Clock::time_point deadline) {
    // Both spans use one reading of the clock and are cut to whole seconds: 3.9 s into a 20 s wait
    // shows 3 waited and 16 left. Clock::time_point::max() stands for no deadline.
    const auto now = Clock::now();
    const auto seconds = [](Clock::duration span) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count());
    };
    std::string text = "，已等待" + seconds(now - started) + "秒";
    if (deadline != Clock::time_point::max()) {
        text += "，还剩" + seconds(deadline - now) + "秒";
    }
    return text;
}

// Separates the commands with constant text from those that carry parameter values; the
// constructor uses this to notice a write.
bool isFixedCommand(TextView text) {
    return text == command::enterSetting || text == command::versionQuery ||
           text == command::readParameters || text == command::backToWorking;
}

Failure interruptedFailure() { return {ExitCode::interrupted, "已中断", false}; }

Failure missingPort(std::int32_t comNumber) {
    return {ExitCode::portProblem,
            "串口" + portName(comNumber) + "不存在（dualmaster-cli ports 列出现有的串口）", false};
}

// Removes the whole run of line-end characters, so "V1\r\n" and "V1\n\n" both give "V1". Line ends
// inside the text stay.
std::string trimmedLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

Session::Session(const CliPlatform& platform, Console& console, bool verbose)
    : platform_(platform), console_(console), verbose_(verbose), window_(interruptRequest()) {
    logic_ = std::make_unique<MainWindowLogic>(
        Platform{window_, platform_.pump, platform_.channel, platform_.ports, platform_.counter,
                 platform_.claims});
    // The callbacks capture `this`, one reason the class cannot be copied. They are set before
    // create(), so anything raised from there on finds them in place.
    window_.setEventSink([this](WindowEvent event, std::optional<Control> control) {
        logic_->handle(event, control);
    });
    window_.onMessage([this](const Text& text) {
        // Kept for the step that made the click and printed at once, which is why failures built
        // from these messages are marked as already shown.
        messages_.push_back(text);
        console_.errorLine(gbkToUtf8(literal::messageCaption) + oneLine(text));
    });
    window_.onCommandShown([this](const Text& text) {
        if (!text.empty()) {
            trace("发送", text);
        }
        // A prefixed command that is not a fixed one counts as a parameter write. The state
        // changes as soon as the command is shown, so a click that then fails or is interrupted
        // still reports that the instrument may hold new values.
        if (text.starts_with(commandPrefix) && !isFixedCommand(text)) {
            writeState_ = WriteState::writtenNotVerified;
        }
    });
    window_.onReplyShown([this](const Text& text) {
        lastReply_ = text;
        trace("接收", text);
    });
    window_.create();
}

Session::~Session() {
    window_.destroy();
    // The logic may have been left in an exchange by Ctrl+C: the port goes
    // now, sending nothing.
    platform_.channel.close();
    logic_.reset();
}

std::vector<PortInfo> Session::ports() {
    std::vector<SerialPortEntry> entries;
    listSerialPorts(platform_.ports, entries);
    std::vector<PortInfo> list;
    for (const SerialPortEntry& entry : entries) {
        PortInfo port{entry.comNumber, gbkToUtf8(entry.friendlyName), std::nullopt};
        // The function is optional, and calling an empty std::function would throw.
        if (platform_.devicePathOf) {
            port.device = platform_.devicePathOf(entry.comNumber);
        }
        list.push_back(std::move(port));
    }
    return list;
}

bool Session::portPresent(std::int32_t comNumber) {
    std::vector<SerialPortEntry> entries;
    listSerialPorts(platform_.ports, entries);
    return std::any_of(entries.begin(), entries.end(),
                       [comNumber](const auto& entry) { return entry.comNumber == comNumber; });
}

Step Session::choosePort(std::int32_t comNumber) {
    // As the user does it: the list drops down (and is refilled), then the
    // port's item is chosen.
    window_.dropDown(Control::串口号组合框);
    // Items are matched by the COM number stored with them, not by their text. An empty result
    // means the port was found and chosen.
    for (std::int32_t index = 0; index < window_.itemCount(Control::串口号组合框); ++index) {
        if (window_.itemValue(Control::串口号组合框, index) == comNumber) {
            window_.choose(Control::串口号组合框, index);
            return std::nullopt;
        }
    }
    return missingPort(comNumber);
}

// The deadline is checked only at the start of a pass, so a probe already under way is finished
// and its answer still counts. `last` starts as noPort, which makes a port that never appeared end
// as a missing port.
Step Session::awaitSettingMode(std::int32_t comNumber, Clock::time_point deadline) {
    const auto started = Clock::now();
    Probe last = Probe::noPort;
    bool chosen = false;
    while (!interrupted()) {
        if (Clock::now() >= deadline) {
            console_.clearProgress();
            return waitRanOut(comNumber, last);
        }
        const std::string waited = waitedFor(started, deadline);
        if (!portPresent(comNumber)) {
            console_.progress("等待串口" + portName(comNumber) + "出现" + waited);
            chosen = false;
            pause(portWatchPeriod);
            continue;
        }
        if (!chosen) {  // chosen again after each absence
            chosen = !choosePort(comNumber).has_value();
            if (!chosen) {
                continue;  // gone again between the two looks
            }
        }
        console_.progress("等待" + portName(comNumber) + "上的仪表进入上电设置状态" + waited);
        const auto probeStarted = Clock::now();
        last = probeSettingMode();
        if (last == Probe::answered) {
            console_.clearProgress();
            return std::nullopt;
        }
        // Fills up the rest of the period: a probe that took 120 ms is followed by 380 ms of
        // waiting. A probe longer than the period gives a negative rest, which pause() skips.
        pause(
            std::chrono::duration_cast<milliseconds>(probePeriod - (Clock::now() - probeStarted)));
    }
    console_.clearProgress();
    return interruptedFailure();
}

Failure Session::waitRanOut(std::int32_t comNumber, Probe last) {
    // As a connect without the wait would have failed at the end.
    switch (last) {
        case Probe::noPort:
            return missingPort(comNumber);
        case Probe::openFailed:
            return {ExitCode::portProblem, oneLine(literal::messageOpenFailed), false};
        // Covers silence as well as a reply from outside setting mode. An answered probe does not
        // get here, because the wait has already returned.
        default:
            return {ExitCode::instrumentSilent, oneLine(literal::messageConnectFailed), false};
    }
}

bool Session::instrumentGone(std::int32_t comNumber) {
    if (!portPresent(comNumber)) {
        return true;
    }
    if (const Step failed = choosePort(comNumber)) {
        return true;
    }
    // Only silence counts as gone. A port that fails to open, or an instrument replying outside
    // setting mode, is still taken to be there.
    return probeSettingMode() == Probe::silent;
}

Session::Probe Session::probeSettingMode() {
    // The core's setting command on the core's channel, its reply framed by
    // the core's assembler into 接收数据文本框: the first stage of the
    // handshake without the handshake's 2-second wait, so that it can be
    // repeated every half second. The full connect follows at once.
    SerialChannel& channel = platform_.channel;
    if (!channel.open().succeeded()) {
        return Probe::openFailed;
    }
    // Counted before sending, so a reply cannot slip in between the command and the count. A
    // change in the count, not the text of lastReply_, tells that something arrived, since the
    // next reply may be identical to the previous one.
    const std::uint64_t repliesBefore = window_.repliesShown();
    trace("发送", command::enterSetting);
    (void)channel.send(Text(command::enterSetting));
    const auto until = Clock::now() + probeListening;
    while (window_.repliesShown() == repliesBefore && Clock::now() < until && !interrupted()) {
        // Waits by pumping events, so the incoming reply can be handled while this loop runs.
        pause(milliseconds(LinkPace::window().pollMilliseconds));
    }
    // Closed before the reply is judged, so each outcome leaves the port closed and the next probe
    // can open it afresh.
    channel.close();
    if (window_.repliesShown() == repliesBefore) {
        // Ctrl+C during the listening also ends up here; awaitSettingMode then sees the
        // interruption in its loop condition and reports that instead.
        return Probe::silent;
    }
    return isSettingReply(lastReply_) ? Probe::answered : Probe::notInSettingMode;
}

Step Session::connect() {
    // Cleared so that only messages from this click can explain a failure.
    messages_.clear();
    window_.click(Control::连接按钮);
    if (interrupted()) {
        return interruptedFailure();
    }
    if (!logic_->isConnected()) {
        return fromWindowMessages(ExitCode::instrumentSilent);
    }
    return readParameters();
}

// The first check's failure is dropped on purpose, as the second read gets its own verdict. At
// most one extra read is made.
Step Session::readParameters() {
    // The handshake has just asked for the parameters; ask once more only
    // when that reply was not usable.
    if (!checkParameterReply()) {
        return std::nullopt;
    }
    if (Step failed = clickOperation(Control::读取按钮)) {
        return failed;
    }
    return checkParameterReply();
}

Step Session::clickOperation(Control button) {
    messages_.clear();
    window_.click(button);
    if (interrupted()) {
        return interruptedFailure();
    }
    // Success is the absence of messages: any message shown during the click makes the step fail.
    if (!messages_.empty()) {
        return fromWindowMessages(ExitCode::instrumentSilent);
    }
    return std::nullopt;
}

// Goes from coarse to fine, so the failure names the first thing wrong: no reply, the wrong kind
// of reply, too few values, then a single unreadable value. The last check looks at the controls,
// which must already have been filled from this reply.
Step Session::checkParameterReply() const {
    const Text reply = window_.getText(Control::接收数据文本框);
    if (reply.empty()) {
        return Failure{ExitCode::instrumentSilent, "仪表没有回复参数", false};
    }
    const std::string shown = "：\"" + escaped(reply) + "\"";
    if (!isParameterReply(reply)) {
        return Failure{ExitCode::instrumentSilent, "仪表的回复不是参数回复" + shown, false};
    }
    const ParameterRecord record = parseParameterReply(reply);
    if (record.presentFields < parameterCount) {
        return Failure{ExitCode::instrumentSilent,
                       "仪表的参数回复只有" + std::to_string(record.presentFields) + "个值，应有" +
                           std::to_string(parameterCount) + "个" + shown,
                       false};
    }
    const auto isWholeNumber = [](const Text& text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const Control control = parameterControls[field];
        // The first comboFieldCount fields are combo boxes, where a negative index means no item
        // is selected. The others must be digits only, so an empty text or "-5" is refused.
        const bool readable = field < comboFieldCount ? window_.selectedIndex(control) >= 0
                                                      : isWholeNumber(window_.getText(control));
        if (!readable) {
            return Failure{
                ExitCode::instrumentSilent,
                "仪表回复的参数" + std::string(parameterKeys[field]) + "不是可识别的值" + shown,
                false};
        }
    }
    return std::nullopt;
}

Step Session::writeAndVerify(const Profile& changes) {
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const auto& value = changes.values[field];
        if (!value) {
            continue;
        }
        const Control control = parameterControls[field];
        if (field < comboFieldCount) {
            for (std::int32_t index = 0; index < window_.itemCount(control); ++index) {
                if (window_.itemText(control, index) == *value) {
                    window_.selectItem(control, index);
                }
            }
        } else {
            window_.setText(control, *value);
        }
    }
    // Taken after the controls are set and before any click, because the later read puts the
    // instrument's values into the same controls. It covers the fields the profile left out as
    // well.
    const ParameterTexts written = collectParameterTexts(window_);

    if (Step failed = clickOperation(Control::设置按钮)) {
        return failed;
    }
    if (Step failed = clickOperation(Control::读取按钮)) {
        return failed;
    }
    // An early return from here on leaves the state that the write command set, so the caller can
    // tell that values went out without being confirmed.
    if (Step unreadable = checkParameterReply()) {
        return unreadable;
    }
    const ParameterTexts readBack = collectParameterTexts(window_);
    std::string differences;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        // Compared as text. If a field was written as 9600 and reads back as 4800, its key is
        // listed with both values, and the entries are joined by "；".
        if (written[field] != readBack[field]) {
            differences += (differences.empty() ? "" : "；") + std::string(parameterKeys[field]) +
                           "（写入" + written[field] + "，读回" + readBack[field] + "）";
        }
    }
    if (!differences.empty()) {
        return Failure{ExitCode::readBackDiffers, "仪表没有接受这些值：" + differences, false};
    }
    writeState_ = WriteState::verified;
    return std::nullopt;
}

void Session::disconnect() {
    // The same button connects and disconnects, so clicking it while not connected would start a
    // handshake. After Ctrl+C nothing more is sent.
    if (!interrupted() && logic_->isConnected()) {
        messages_.clear();
        window_.click(Control::连接按钮);
    }
}

ParameterTexts Session::shownValues() const { return collectParameterTexts(window_); }

std::string Session::version() const {
    return trimmedLineEnd(gbkToUtf8(window_.getText(Control::版本号编辑框)));
}

// Searches all messages for a port failure first, and otherwise uses the latest one. With no
// message at all it supplies its own text, marked as not yet shown.
Failure Session::fromWindowMessages(ExitCode silentCode) const {
    // The port's own failures outrank the instrument's silence that follows
    // from them.
    for (const Text& message : messages_) {
        if (message == literal::messageOpenFailed || message == literal::messageReopenFailed) {
            return {ExitCode::portProblem, oneLine(message), true};
        }
    }
    if (messages_.empty()) {
        return {silentCode, "仪表没有回复", false};
    }
    return {silentCode, oneLine(messages_.back()), true};
}

void Session::pause(milliseconds wait) {
    if (wait.count() > 0) {
        delayPumping(platform_.pump, static_cast<std::int32_t>(wait.count()));
    }
}

void Session::trace(std::string_view direction, std::string_view bytes) {
    if (!verbose_) {
        return;
    }
    // Seconds since the session was constructed, padded so the lines align: 1.2346 is stamped as
    // "[    1.235] ".
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9.3f] ", seconds);
    console_.errorLine(std::string(stamp) + std::string(direction) + " \"" + escaped(bytes) + "\"");
}

std::string_view describe(WriteState state) {
    switch (state) {
        case WriteState::notWritten:
            return "参数未写入仪表";
        case WriteState::writtenNotVerified:
            return "参数已写入仪表，但未读回核对";
        case WriteState::verified:
            return "参数已写入仪表并已读回核对";
    }
    return "";
}

}  // namespace dm::cli
