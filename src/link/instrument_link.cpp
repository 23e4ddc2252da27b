#include "link/instrument_link.hpp"

#include <algorithm>

#include "support/pumping_delay.hpp"

namespace dm {

namespace {
LinkObserver& silentObserver() {
    static LinkObserver observer;
    return observer;
}

Text textOf(TextView view) { return Text(view); }
}  // namespace

InstrumentLink::InstrumentLink(const Platform& platform, LinkRules rules)
    : channel_(platform.channel),
      pump_(platform.pump),
      counter_(platform.counter),
      claims_(platform.claims),
      rules_(rules),
      observer_(&silentObserver()),
      assembler_(*this, platform.pump, platform.counter, rules.silence) {
    channel_.byteReceived = [this](std::uint8_t value) { assembler_.onByteReceived(value); };
}

InstrumentLink::~InstrumentLink() {
    // The observer may be gone already, and the channel may outlive the link:
    // no byte may reach a released assembler.
    observeWith(nullptr);
    channel_.byteReceived = nullptr;
    assembler_.stopWatcher();
    release();
}

void InstrumentLink::observeWith(LinkObserver* observer) {
    observer_.store(observer != nullptr ? observer : &silentObserver());
}

// --- the port ---------------------------------------------------------------

ReopenResult InstrumentLink::reopen() {
    ReopenResult result;
    if (!rules_.pace.reopenBeforeEachCommand && channel_.isOpen()) {
        return result;
    }
    closePort();
    if (!pause(pauseBeforeOpen())) {
        result.stopped = true;  // the port went with the program
        return result;
    }
    if (ChannelResult opened = claimAndOpen(); !opened) {
        result.error = opened.error();
        closedAt_ = counter_.now();  // tried again a whole pause later at the earliest
    } else {
        portOpened_ = true;
    }
    return result;
}

std::int32_t InstrumentLink::pauseBeforeOpen() const {
    const std::int32_t pause = rules_.pace.reopenPauseMilliseconds;
    if (!rules_.pace.pauseCountsFromLastClose) {
        return pause;
    }
    if (!closedAt_) {
        return 0;  // never open and never tried: the line has rested
    }
    const std::int64_t closedFor = (counter_.now() - *closedAt_) * 1000 / counter_.frequency();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(pause - closedFor, 0, pause));
}

ChannelResult InstrumentLink::claimAndOpen() {
    if (auto refused = claimPort()) {
        return *refused;
    }
    return channel_.open();
}

std::optional<ChannelError> InstrumentLink::claimPort() {
    const std::int32_t number = std::max(channel_.settings.portNumber, 1);
    if (claim_ == nullptr || claimedNumber_ != number) {
        claim_.reset();
        ClaimResult claimed = claims_.claim(number);
        if (claimed.refused) {
            return claimed.refused;
        }
        claim_ = std::move(claimed.held);
        claimedNumber_ = number;
    }
    return std::nullopt;
}

void InstrumentLink::closePort() {
    if (portOpened_) {
        // Also when the channel closed itself on a lost line: to the link the
        // line closes now.
        closedAt_ = counter_.now();
        portOpened_ = false;
    }
    channel_.close();
}

void InstrumentLink::close() { closePort(); }

void InstrumentLink::release() {
    closePort();
    claim_.reset();
    claimedNumber_ = 0;
}

// --- the sequences ------------------------------------------------------------

HandshakeResult InstrumentLink::handshake() {
    HandshakeResult result;
    const auto endsIn = [&result](int stage, HandshakeOutcome outcome) {
        result.stage = stage;
        result.outcome = outcome;
        return result;
    };
    const auto failure = [](const ExchangeResult& exchange) {
        switch (exchange.outcome) {
            case ReplyOutcome::stopped:
                return HandshakeOutcome::stopped;
            case ReplyOutcome::portFailed:
                return HandshakeOutcome::portFailed;
            default:
                return exchange.portFailure() ? HandshakeOutcome::portFailed
                                              : HandshakeOutcome::silent;
        }
    };

    // Stage 1: the instrument must confirm setting mode.
    result.setting =
        exchange([] { return textOf(command::enterSetting); }, nullptr, rules_.pace.pollLimit);
    if (!result.setting.replied()) {
        return endsIn(1, failure(result.setting));
    }
    if (!isSettingReply(result.setting.reply)) {
        return endsIn(1, HandshakeOutcome::notInSettingMode);
    }

    // Stage 2: the version, taken whole.
    result.version =
        exchange([] { return textOf(command::versionQuery); },
                 [this](ExchangeResult& version) { observer().versionArrived(version.reply); },
                 rules_.pace.pollLimit);
    if (!result.version.replied() || stopped()) {
        return endsIn(2, stopped() ? HandshakeOutcome::stopped : failure(result.version));
    }

    // Stage 3: the parameters. Silence, or a reply without the prefix, still
    // counts as success; a port that would not reopen does not, since the link
    // would be reported up on a closed port.
    result.query = readParameters();
    if (stopped() || result.query.outcome == ReplyOutcome::stopped) {
        return endsIn(3, HandshakeOutcome::stopped);
    }
    if (result.query.portError || result.query.outcome == ReplyOutcome::portFailed) {
        return endsIn(3, HandshakeOutcome::portFailed);
    }
    return endsIn(3, HandshakeOutcome::succeeded);
}

ExchangeResult InstrumentLink::readParameters() {
    return exchange([] { return textOf(command::readParameters); },
                    [this](ExchangeResult& result) {
                        if (isParameterReply(result.reply)) {
                            result.parameters = parseParameterReply(result.reply);
                            observer().parametersArrived(*result.parameters);
                        }
                    },
                    rules_.pace.pollLimit);
}

ExchangeResult InstrumentLink::writeParameters(const std::function<ParameterTexts()>& collect) {
    return exchange([&collect] { return buildWriteCommand(collect()); }, nullptr,
                    rules_.pace.pollLimit);
}

ExchangeResult InstrumentLink::backToWorking() {
    return exchange([] { return textOf(command::backToWorking); }, nullptr, rules_.pace.pollLimit);
}

ExchangeResult InstrumentLink::sendFreeLine(const std::function<Text()>& line) {
    ExchangeResult result;
    if (!prepareExchange(result)) {
        return result;
    }
    const Text typed = line();
    if (typed.empty()) {
        return result;
    }
    // No wait and no flag: a reply, if any, is framed and shown on its own.
    result.command = typed + textOf(command::lineEnd);
    observer().aboutToSend(result.command, LinkObserver::Outgoing::freeLine);
    if (stopped()) {
        result.outcome = ReplyOutcome::stopped;
        return result;
    }
    if (ChannelResult sent = channel_.send(result.command); sent) {
        result.sent = true;
        observer().sent(result.command);
    } else {
        result.sendError = sent.error();
        observer().sendFailed(result.command, sent.error());
    }
    return result;
}

ProbeResult InstrumentLink::probeSettingMode() {
    ProbeResult probe;
    probe.exchange =
        exchange([] { return textOf(command::enterSetting); }, nullptr, rules_.pace.probePollLimit);
    switch (probe.exchange.outcome) {
        case ReplyOutcome::replied:
            probe.outcome = isSettingReply(probe.exchange.reply) ? ProbeOutcome::answered
                                                                 : ProbeOutcome::notInSettingMode;
            break;
        case ReplyOutcome::stopped:
            probe.outcome = ProbeOutcome::stopped;
            break;
        case ReplyOutcome::portFailed:
            probe.outcome = ProbeOutcome::portFailed;
            break;
        case ReplyOutcome::silent:
            probe.outcome =
                probe.exchange.portFailure() ? ProbeOutcome::portFailed : ProbeOutcome::silent;
            break;
    }
    return probe;
}

// --- the exchange -------------------------------------------------------------

ExchangeResult InstrumentLink::exchange(const std::function<Text()>& command,
                                        const ReplyHandler& onReply, std::int32_t pollLimit) {
    ExchangeResult result;
    if (!prepareExchange(result)) {
        return result;
    }
    if (rules_.pace.awaitEndsWhenFramed) {
        // The reply before may still be publishing: its watcher must end
        // before the next reply's first byte comes.
        assembler_.awaitWatcherEnd();
    }
    // Cleared before the command is built, as the write has always done it.
    assembler_.clearReplyArrived();
    framedSinceSend_ = false;
    if (!sendCommand(result, command())) {
        return result;
    }
    awaitReply(result, onReply, pollLimit);
    return result;
}

bool InstrumentLink::prepareExchange(ExchangeResult& result) {
    const ReopenResult ready = reopen();
    if (ready.stopped) {
        result.outcome = ReplyOutcome::stopped;
        return false;
    }
    if (!ready.error) {
        return true;
    }
    result.portError = ready.error;
    observer().reopenFailed(*ready.error);
    if (stopped()) {
        result.outcome = ReplyOutcome::stopped;
        return false;
    }
    if (!rules_.goOnAfterPortFailure) {
        result.outcome = ReplyOutcome::portFailed;
        return false;
    }
    return true;  // the send reaches a closed port, and the wait runs out
}

bool InstrumentLink::sendCommand(ExchangeResult& result, const Text& command) {
    result.command = command;
    observer().aboutToSend(command, LinkObserver::Outgoing::command);
    if (stopped()) {
        result.outcome = ReplyOutcome::stopped;
        return false;
    }
    ChannelResult sent = channel_.send(command);
    if (sent) {
        result.sent = true;
        observer().sent(command);
        return true;
    }
    result.sendError = sent.error();
    observer().sendFailed(command, sent.error());
    if (!rules_.goOnAfterPortFailure) {
        result.outcome = ReplyOutcome::portFailed;
        return false;
    }
    return true;
}

void InstrumentLink::awaitReply(ExchangeResult& result, const ReplyHandler& onReply,
                                std::int32_t pollLimit) {
    result.outcome = ReplyOutcome::silent;
    for (std::int32_t count = 0; count < pollLimit; ++count) {
        if (!poll()) {
            result.outcome = ReplyOutcome::stopped;
            return;
        }
        if (replyFound()) {
            result.outcome = ReplyOutcome::replied;
            result.reply = lastReply_;
            if (onReply) {
                onReply(result);
            }
            return;
        }
    }
}

bool InstrumentLink::replyFound() const {
    return rules_.pace.awaitEndsWhenFramed ? framedSinceSend_ : assembler_.replyArrived();
}

bool InstrumentLink::poll() {
    if (!rules_.pace.awaitEndsWhenFramed) {
        return pause(rules_.pace.pollMilliseconds);
    }
    // The reply is shown on this thread inside the dispatch that frames it,
    // so the condition needs no lock; replyArrived follows a moment later.
    pump_.pumpUntilDueOr(dueTime100ns(rules_.pace.pollMilliseconds, 0),
                         [this] { return framedSinceSend_; });
    return !stopped();
}

bool InstrumentLink::pause(std::int32_t milliseconds) {
    if (milliseconds > 0) {
        delayPumping(pump_, milliseconds);
    }
    return !stopped();
}

// --- every framed reply ---------------------------------------------------------

bool InstrumentLink::accepting() const { return !stopped(); }

void InstrumentLink::show(const Text& reply) {
    lastReply_ = reply;
    framedSinceSend_ = true;
    observer().replyFramed(reply);
}

}  // namespace dm
