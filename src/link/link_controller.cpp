#include "link/link_controller.hpp"

#include <array>

#include "link/command_protocol.hpp"
#include "support/literals.hpp"
#include "support/pumping_delay.hpp"

namespace dm {

namespace {
// The four operation buttons, always handled in this order.
constexpr std::array<Control, 4> operationButtons = {Control::连接按钮, Control::发送按钮,
                                                     Control::设置按钮, Control::读取按钮};

Text text(TextView view) { return Text(view); }
}  // namespace

LinkController::LinkController(WindowOperations& window, EventPump& pump, SerialChannel& channel,
                               ReplyAssembler& assembler)
    : window_(window), pump_(pump), channel_(channel), assembler_(assembler) {}

// --- the connection ---------------------------------------------------------

void LinkController::onConnectClicked() {
    // Inverted first: true throughout the connect, false throughout the disconnect.
    isConnected_ = !isConnected_;
    if (isConnected_) {
        connectDevice();
        return;
    }
    disconnectDevice();
    if (windowGone()) {
        return;
    }
    markDisconnected();
}

void LinkController::connectDevice() {
    window_.setCaption(Control::连接按钮, text(literal::captionConnecting));
    disableButtons();
    const bool opened = reopenPort();
    if (windowGone()) {
        return;
    }
    if (!opened) {
        failConnect(literal::messageOpenFailed);
        return;
    }
    const int result = handshake();
    if (windowGone()) {
        return;
    }
    if (result != handshakeSucceeded) {
        failConnect(literal::messageConnectFailed);
        return;
    }
    isConnected_ = true;
    window_.setCaption(Control::连接按钮, text(literal::captionDisconnect));
    enableButtons();
}

void LinkController::failConnect(TextView message) {
    isConnected_ = false;
    markDisconnected();
    window_.showMessage(text(message));
    if (windowGone()) {
        return;
    }
    resetLink();
}

int LinkController::handshake() {
    disableButtons();

    // Stage 1: the instrument must confirm setting mode.
    if (reopenForExchange() == Reopen::windowGone) {
        return handshakeNoReply;
    }
    sendCommand(text(command::enterSetting));
    bool notInSettingMode = false;
    awaitReply([&](const Text& reply) { notInSettingMode = !isSettingReply(reply); });
    if (windowGone()) {
        return handshakeNoReply;
    }
    if (notInSettingMode) {
        return handshakeNotInSettingMode;
    }
    if (!assembler_.replyArrived()) {
        return handshakeNoReply;
    }

    // Stage 2: the version, taken whole.
    if (reopenForExchange() == Reopen::windowGone) {
        return handshakeNoReply;
    }
    sendCommand(text(command::versionQuery));
    awaitReply([&](const Text& reply) { window_.setText(Control::版本号编辑框, reply); });
    if (windowGone() || !assembler_.replyArrived()) {
        return handshakeNoReply;
    }

    // Stage 3: the parameters. Silence, or a reply without the prefix, still
    // counts as success; a port that would not reopen does not, since the
    // link would be reported up on a closed port.
    const Reopen reopen = reopenForExchange();
    if (reopen == Reopen::windowGone) {
        return handshakeNoReply;
    }
    sendCommand(text(command::readParameters));
    awaitReply([&](const Text& reply) {
        if (isParameterReply(reply)) {
            applyParameterRecord(window_, parseParameterReply(reply));
        }
    });
    if (windowGone() || reopen == Reopen::failed) {
        return handshakeNoReply;
    }
    enableButtons();
    return handshakeSucceeded;
}

void LinkController::disconnectDevice() {
    disableButtons();
    if (reopenForExchange() == Reopen::windowGone) {
        return;
    }
    sendCommand(text(command::backToWorking));
    awaitReply(nullptr);
    if (windowGone()) {
        return;
    }
    // Whether the instrument answered changes nothing.
    enableButtons();
}

void LinkController::ensureConnected() {
    if (!isConnected_) {
        onConnectClicked();
    }
}

void LinkController::markDisconnected() {
    channel_.close();
    isConnected_ = false;
    window_.setCaption(Control::连接按钮, text(literal::captionConnect));
}

void LinkController::resetLink() {
    channel_.close();
    isConnected_ = false;
    window_.setCaption(Control::连接按钮, text(literal::captionConnect));
    assembler_.setReplyArrived();
    window_.setCaption(Control::发送按钮, text(literal::captionSend));
    window_.setCaption(Control::设置按钮, text(literal::captionWrite));
    window_.setCaption(Control::读取按钮, text(literal::captionRead));
    enableButtons();
}

// --- the three operations ---------------------------------------------------

void LinkController::readParameters() {
    if (!beginOperation(Control::读取按钮, literal::captionReading)) {
        return;
    }
    sendCommand(text(command::readParameters));
    awaitReply([&](const Text& reply) {
        if (isParameterReply(reply)) {
            applyParameterRecord(window_, parseParameterReply(reply));
        }
    });
    finishExchange(Control::读取按钮, literal::captionRead);
}

void LinkController::writeParameters() {
    if (!beginOperation(Control::设置按钮, literal::captionWriting)) {
        return;
    }
    // sendCommand's steps, with the command built after the flag is cleared.
    assembler_.clearReplyArrived();
    const Text command = buildWriteCommand(collectParameterTexts(window_));
    window_.setText(Control::发送数据文本框, command);
    window_.setText(Control::接收数据文本框, Text());
    channel_.send(command);
    // Any reply is the acknowledgement; its text is not examined.
    awaitReply(nullptr);
    finishExchange(Control::设置按钮, literal::captionWrite);
}

void LinkController::sendFreeText() {
    if (!beginOperation(Control::发送按钮, literal::captionSending)) {
        return;
    }
    // The line end is always added; 回车换行选择框 is read by nobody.
    const Text line = window_.getText(Control::发送数据文本框);
    if (!line.empty()) {
        window_.setText(Control::接收数据文本框, Text());
        channel_.send(line + Text(command::lineEnd));
    }
    // No wait: a reply, if any, is assembled and shown on its own.
    enableButtons();
    window_.setCaption(Control::发送按钮, text(literal::captionSend));
}

bool LinkController::beginOperation(Control button, TextView runningCaption) {
    ensureConnected();
    // A failed connect has shown its own message; nothing more happens.
    if (windowGone() || !isConnected_) {
        return false;
    }
    window_.setCaption(button, text(runningCaption));
    disableButtons();
    return reopenForExchange() != Reopen::windowGone;
}

void LinkController::finishExchange(Control button, TextView restCaption) {
    if (windowGone()) {
        return;
    }
    if (!assembler_.replyArrived()) {
        // The write reports its silence with the read's text, as it always has.
        window_.showMessage(text(literal::messageReadFailed));
        if (windowGone()) {
            return;
        }
        resetLink();
        return;
    }
    enableButtons();
    window_.setCaption(button, text(restCaption));
}

// --- the shared steps -------------------------------------------------------

void LinkController::disableButtons() {
    for (const Control button : operationButtons) {
        window_.setEnabled(button, false);
    }
}

void LinkController::enableButtons() {
    for (const Control button : operationButtons) {
        window_.setEnabled(button, true);
    }
}

bool LinkController::reopenPort() {
    channel_.close();
    if (!pause(reopenPauseMilliseconds)) {
        return false;  // the port went with the window
    }
    return channel_.open();
}

LinkController::Reopen LinkController::reopenForExchange() {
    const bool opened = reopenPort();
    if (windowGone()) {
        return Reopen::windowGone;
    }
    if (opened) {
        return Reopen::opened;
    }
    // Reported, and the exchange goes on: its send reaches a closed port and
    // its wait runs out.
    window_.showMessage(text(literal::messageReopenFailed));
    if (windowGone()) {
        return Reopen::windowGone;
    }
    markDisconnected();
    return Reopen::failed;
}

void LinkController::sendCommand(const Text& command) {
    assembler_.clearReplyArrived();
    window_.setText(Control::发送数据文本框, command);
    window_.setText(Control::接收数据文本框, Text());
    channel_.send(command);
}

void LinkController::awaitReply(const ReplyHandler& handler) {
    for (int poll = 0; poll < pollLimit; ++poll) {
        if (!pause(pollMilliseconds)) {
            return;
        }
        if (assembler_.replyArrived()) {
            if (handler) {
                handler(window_.getText(Control::接收数据文本框));
            }
            return;
        }
    }
}

bool LinkController::pause(int milliseconds) {
    delayPumping(pump_, milliseconds);
    return !windowGone();
}

}  // namespace dm
