#include "window/link_controller.hpp"

#include <array>

#include "support/literals.hpp"
#include "window/parameter_controls.hpp"

namespace dm {

namespace {
// The four operation buttons, always handled in this order.
constexpr std::array<Control, 4> operationButtons = {Control::连接按钮, Control::发送按钮,
                                                     Control::设置按钮, Control::读取按钮};

}  // namespace

LinkController::LinkController(WindowOperations& window, InstrumentLink& link)
    : window_(window), link_(link) {
    link_.observeWith(this);
}

LinkController::~LinkController() { link_.observeWith(nullptr); }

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
    const ReopenResult opened = link_.reopen();
    if (windowGone()) {
        return;
    }
    if (!opened.opened()) {
        failConnect(literal::messageOpenFailed);
        return;
    }
    const HandshakeOutcome outcome = handshake();
    if (windowGone()) {
        return;
    }
    if (outcome != HandshakeOutcome::succeeded) {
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

HandshakeOutcome LinkController::handshake() {
    disableButtons();
    const HandshakeResult result = link_.handshake();
    if (result.succeeded() && !windowGone()) {
        enableButtons();
    }
    return result.outcome;
}

void LinkController::disconnectDevice() {
    disableButtons();
    // Whether the instrument answered changes nothing.
    const ExchangeResult working = link_.backToWorking();
    if (working.outcome == ReplyOutcome::stopped || windowGone()) {
        return;
    }
    enableButtons();
}

void LinkController::ensureConnected() {
    if (!isConnected_) {
        onConnectClicked();
    }
}

void LinkController::markDisconnected() {
    link_.release();
    isConnected_ = false;
    window_.setCaption(Control::连接按钮, text(literal::captionConnect));
}

void LinkController::resetLink() {
    link_.release();
    isConnected_ = false;
    window_.setCaption(Control::连接按钮, text(literal::captionConnect));
    link_.setReplyArrived();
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
    const ExchangeResult read = link_.readParameters();
    finishExchange(read, Control::读取按钮, literal::captionRead);
}

void LinkController::writeParameters() {
    if (!beginOperation(Control::设置按钮, literal::captionWriting)) {
        return;
    }
    // The texts as the controls hold them once the port is ready; any reply
    // is the acknowledgement, its text not examined.
    const ExchangeResult write =
        link_.writeParameters([this] { return collectParameterTexts(window_); });
    finishExchange(write, Control::设置按钮, literal::captionWrite);
}

void LinkController::sendFreeText() {
    if (!beginOperation(Control::发送按钮, literal::captionSending)) {
        return;
    }
    // The line end is always added; 回车换行选择框 is read by nobody.
    const ExchangeResult sent =
        link_.sendFreeLine([this] { return window_.getText(Control::发送数据文本框); });
    if (sent.outcome == ReplyOutcome::stopped || windowGone()) {
        return;
    }
    // No wait: a reply, if any, is framed and shown on its own.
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
    return true;
}

void LinkController::finishExchange(const ExchangeResult& exchange, Control button,
                                    TextView restCaption) {
    if (exchange.outcome == ReplyOutcome::stopped || windowGone()) {
        return;
    }
    if (!exchange.replied()) {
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

// --- the buttons ---------------------------------------------------------------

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

// --- each step of an exchange, as it happens -----------------------------------

void LinkController::aboutToSend(const Text& bytes, Outgoing kind) {
    if (kind == Outgoing::command) {
        window_.setText(Control::发送数据文本框, bytes);
    }
    window_.setText(Control::接收数据文本框, Text());
}

void LinkController::replyFramed(const Text& reply) {
    window_.setText(Control::接收数据文本框, reply);
}

void LinkController::reopenFailed(const ChannelError& /*error*/) {
    // Reported, and the exchange goes on: its send reaches a closed port and
    // its wait runs out.
    window_.showMessage(text(literal::messageReopenFailed));
    if (windowGone()) {
        return;
    }
    markDisconnected();
}

void LinkController::versionArrived(const Text& reply) {
    window_.setText(Control::版本号编辑框, reply);
}

void LinkController::parametersArrived(const ParameterRecord& record) {
    applyParameterRecord(window_, record);
}

}  // namespace dm
