#include "link/instrument_link.hpp"

#include <algorithm>
#include <span>

namespace dm {

namespace {
LinkObserver& silentObserver() {
    static LinkObserver observer;
    return observer;
}
}  // namespace

InstrumentLink::InstrumentLink(const Platform& platform, LinkRules rules)
    : channel_(platform.channel),
      pump_(platform.pump),
      counter_(platform.counter),
      claims_(platform.claims),
      rules_(rules),
      observer_(&silentObserver()),
      assembler_(*this, platform.pump, platform.counter),
      deviceWatch_(!rules.goesOnAfterPortFailure()) {
    channel_.settings = SerialSettings{};
    channel_.settings.portNumber = portNumber_;
    channel_.bytesReceived = [this](std::span<const std::uint8_t> bytes) {
        assembler_.onBytesReceived(bytes);
    };
}

InstrumentLink::~InstrumentLink() {
    // The observer may be gone already, and the channel may outlive the link:
    // no byte may reach a released assembler.
    observeWith(nullptr);
    channel_.bytesReceived = nullptr;
    assembler_.stop();
    release();
}

void InstrumentLink::observeWith(LinkObserver* observer) {
    observer_ = observer != nullptr ? observer : &silentObserver();
}

// --- the port ---------------------------------------------------------------

void InstrumentLink::usePort(std::int32_t comNumber) {
    // Given to the channel as named; the channel, like the claim, counts a
    // number below 1 as 1.
    if (comNumber != portNumber_) {
        deviceWatch_.begin();  // another port: another device
    }
    portNumber_ = comNumber;
    channel_.settings.portNumber = comNumber;
}

ReopenResult InstrumentLink::reopen() {
    ReopenResult result;
    if (const auto& ended = deviceWatch_.ending()) {
        // Whatever is behind the port now is not the session's instrument.
        closePort();
        result.error = ended;
        return result;
    }
    // An open descriptor keeps its device: a device that goes loses the line.
    if (!rules_.reopensBeforeEachCommand() && channel_.isOpen()) {
        return result;
    }
    closePort();
    if (!pause(pauseBeforeOpen())) {
        result.stopped = true;  // the port went with the program
        return result;
    }
    if (ChannelResult opened = claimAndOpen(); !opened) {
        result.error = deviceWatch_.openFailed(opened.error(), portNumber_);
        closedAt_ = counter_.now();  // tried again a whole pause later at the earliest
    } else if (auto changed = deviceWatch_.opened(channel_.identity(), portNumber_)) {
        channel_.close();  // before a byte goes out
        closedAt_ = counter_.now();
        result.error = std::move(changed);
    } else {
        portOpened_ = true;
    }
    return result;
}

std::chrono::nanoseconds InstrumentLink::pauseBeforeOpen() const {
    const std::chrono::nanoseconds pause = LinkRules::reopenPause;
    if (!rules_.pauseCountsFromLastClose()) {
        return pause;
    }
    if (!closedAt_) {
        return {};  // never open and never tried: the line has rested
    }
    const std::chrono::nanoseconds closedFor =
        countsToNanosecondsDown(counter_.now() - *closedAt_, counter_.frequency());
    return std::clamp(pause - closedFor, std::chrono::nanoseconds::zero(), pause);
}

ChannelResult InstrumentLink::claimAndOpen() {
    if (auto refused = claimPort()) {
        return *refused;
    }
    return channel_.open();
}

std::optional<ChannelError> InstrumentLink::claimPort() {
    const std::int32_t number = std::max(portNumber_, 1);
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
        // Cleared so that a second close does not move closedAt_ and lengthen the pause.
        portOpened_ = false;
    }
    channel_.close();
}

void InstrumentLink::close() { closePort(); }

void InstrumentLink::release() {
    closePort();
    deviceWatch_.begin();
    claim_.reset();
    claimedNumber_ = 0;
}

void InstrumentLink::beginSession() {
    deviceWatch_.begin();
    // At a pace that keeps the port open, the session's first command may
    // need no open: the device is the one open now. Otherwise it is the one
    // that the first command's open reaches.
    if (!rules_.reopensBeforeEachCommand() && portOpened_ && channel_.isOpen()) {
        (void)deviceWatch_.opened(channel_.identity(), portNumber_);
    }
}

// --- the sequences ------------------------------------------------------------

HandshakeResult InstrumentLink::handshake(const ExchangeResult* confirmed) {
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

    beginSession();
    // Stage 1: the instrument must confirm setting mode.
    result.setting =
        confirmed != nullptr ? *confirmed : exchange({[] { return text(command::enterSetting); }});
    if (!result.setting.replied()) {
        return endsIn(1, failure(result.setting));
    }
    if (!isSettingReply(result.setting.reply)) {
        return endsIn(1, HandshakeOutcome::notInSettingMode);
    }

    // Stage 2: the version, taken whole.
    result.version =
        exchange({[] { return text(command::versionQuery); }},
                 [this](ExchangeResult& version) { observer().versionArrived(version.reply); });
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
    return exchange({[] { return text(command::readParameters); }}, [this](ExchangeResult& result) {
        if (isParameterReply(result.reply)) {
            result.parameters = parseParameterReply(result.reply);
            observer().parametersArrived(*result.parameters);
        }
    });
}

ExchangeResult InstrumentLink::writeParameters(const std::function<ParameterTexts()>& collect) {
    return exchange({[&collect] { return buildWriteCommand(collect()); }});
}

ExchangeResult InstrumentLink::backToWorking() {
    return exchange({[] { return text(command::backToWorking); }});
}

ExchangeResult InstrumentLink::sendFreeLine(const std::function<Text()>& line) {
    // No wait and no flag: a reply, if any, is framed and shown on its own.
    return exchange({[&line] {
                         const Text typed = line();
                         return typed.empty() ? Text() : typed + text(command::lineEnd);
                     },
                     LinkObserver::Outgoing::freeLine, 0});
}

ProbeResult InstrumentLink::probeSettingMode() {
    ProbeResult probe;
    beginSession();
    probe.exchange = exchange({[] { return text(command::enterSetting); },
                               LinkObserver::Outgoing::command, LinkRules::probePollLimit});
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

ExchangeResult InstrumentLink::exchange(const Outgoing& outgoing, const ReplyHandler& onReply) {
    ExchangeResult result;
    if (!prepareExchange(result)) {
        return result;
    }
    const bool awaited = outgoing.pollLimit > 0;
    if (awaited) {
        // Cleared before the command is built, as the write has always done it.
        assembler_.clearReplyArrived();
        framedSinceSend_ = false;
    }
    const Text bytes = outgoing.bytes();
    if (bytes.empty()) {
        return result;  // a free line left empty: nothing goes out
    }
    if (!send(result, bytes, outgoing.kind) || !awaited) {
        return result;
    }
    awaitReply(result, onReply, outgoing.pollLimit);
    lookAgainAfterLostLine(result);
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
    if (!rules_.goesOnAfterPortFailure()) {
        result.outcome = ReplyOutcome::portFailed;
        return false;
    }
    return true;  // the send reaches a closed port, and the wait runs out
}

bool InstrumentLink::send(ExchangeResult& result, const Text& bytes, LinkObserver::Outgoing kind) {
    result.command = bytes;
    observer().aboutToSend(bytes, kind);
    if (stopped()) {
        result.outcome = ReplyOutcome::stopped;
        return false;
    }
    ChannelResult sent = channel_.send(bytes);
    if (sent) {
        result.sent = true;
        observer().sent(bytes);
        return true;
    }
    result.sendError = sent.error();
    observer().sendFailed(bytes, sent.error());
    // A free line is not awaited: its refusal ends it either way.
    if (!rules_.goesOnAfterPortFailure() && kind == LinkObserver::Outgoing::command) {
        result.outcome = ReplyOutcome::portFailed;
        return false;
    }
    return true;
}

void InstrumentLink::awaitReply(ExchangeResult& result, const ReplyHandler& onReply,
                                std::int32_t pollLimit) {
    // Stands if the polls run out, or if pollLimit is 0 and none is made.
    result.outcome = ReplyOutcome::silent;
    for (std::int32_t count = 0; count < pollLimit; ++count) {
        if (!poll()) {
            result.outcome = ReplyOutcome::stopped;
            return;
        }
        if (replyFound()) {
            result.outcome = ReplyOutcome::replied;
            // Copied before the handler runs, which reads it from `result`; the next framed reply
            // overwrites lastReply_.
            result.reply = lastReply_;
            if (onReply) {
                onReply(result);
            }
            return;
        }
    }
}

void InstrumentLink::lookAgainAfterLostLine(ExchangeResult& result) {
    // The window's rules report a lost line through the next reopen, as
    // they always have.
    if (result.outcome != ReplyOutcome::silent || rules_.goesOnAfterPortFailure() || !portOpened_ ||
        channel_.isOpen()) {
        return;
    }
    // The channel closed itself: the device may have gone with the line, and
    // an instrument unplugged in mid-exchange is not a silent one.
    const ReopenResult again = reopen();
    if (again.stopped) {
        result.outcome = ReplyOutcome::stopped;
    } else if (again.error && again.error->kind == ChannelError::Kind::deviceChanged) {
        result.outcome = ReplyOutcome::portFailed;
        result.portError = again.error;
    }
}

bool InstrumentLink::replyFound() const {
    return rules_.awaitEndsWhenFramed() ? framedSinceSend_ : assembler_.replyArrived();
}

bool InstrumentLink::poll() {
    if (!rules_.awaitEndsWhenFramed()) {
        return pause(LinkRules::poll);
    }
    // The reply is shown on this thread inside the dispatch that frames it.
    pump_.pumpFor(LinkRules::poll, [this] { return framedSinceSend_; });
    return !stopped();
}

bool InstrumentLink::pause(std::chrono::nanoseconds duration) {
    if (duration > std::chrono::nanoseconds::zero()) {
        pump_.pumpFor(duration);
    }
    return !stopped();
}

// --- every framed reply ---------------------------------------------------------

bool InstrumentLink::accepting() const { return !stopped(); }

void InstrumentLink::show(const Text& reply) {
    // Text and flag are set before the observer is told, so code it runs finds the two in step.
    lastReply_ = reply;
    framedSinceSend_ = true;
    observer().replyFramed(reply);
}

}  // namespace dm
