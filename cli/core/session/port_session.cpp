/*
 * Runs the exchanges with one instrument over the link and turns each link result into a typed
 * failure or value. The usual order is probe, connect, writeAndVerify, backToWorking. A probe that
 * was answered leaves its exchange in confirmedSetting_ for the next connect. Two pieces of state
 * outlast the single calls: owesWorking_, which tells the caller that the working command must
 * still go out, and writeState_, which tells how far a write got. Replies that carry parameters
 * pass through valuesFrom, so connect, read and read-back apply the same checks.
 */
#include "session/port_session.hpp"

#include <utility>

#include "session/instrument_values.hpp"

namespace dm::cli {

namespace {

// The handshake counts its stages from 1. Stage 3, the query, falls to the default together with
// any other number.
Exchange exchangeOfStage(int stage) {
    switch (stage) {
        case 1:
            return Exchange::setting;
        case 2:
            return Exchange::version;
        default:
            return Exchange::query;
    }
}

// Strips any run of CR and LF at the end, so both "V1\r\n" and "V1\n" give "V1"; line ends inside
// the text stay.
Text withoutLineEnd(Text text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Each step of the link as the trace sees it, and Ctrl+C as the link's stop.
class PortSession::Observer final : public LinkObserver {
public:
    Observer(std::int32_t comNumber, const std::atomic<bool>& stop, TraceSink trace)
        : comNumber_(comNumber), stop_(stop), trace_(std::move(trace)) {}

    // Never aboutToSend: a command is traced once the channel took it.
    void sent(const Text& bytes) override { emit(TraceEvent::Kind::sent, bytes, std::nullopt); }
    void sendFailed(const Text& bytes, const ChannelError& error) override {
        emit(TraceEvent::Kind::sendRefused, bytes, error);
    }
    void replyFramed(const Text& reply) override {
        emit(TraceEvent::Kind::received, reply, std::nullopt);
    }
    void reopenFailed(const ChannelError& error) override {
        emit(TraceEvent::Kind::portFailed, Text(), error);
    }
    // Both flags are atomic, so the stop may be raised from outside the session's thread. The
    // request itself is not cleared: once finishing_ drops back to false, a stop raised meanwhile
    // counts again.
    bool stopRequested() const override { return stop_.load() && !finishing_.load(); }
    // While set, Ctrl+C stops nothing: the working command goes out whole.
    void finishRegardless(bool finishing) { finishing_.store(finishing); }

private:
    void emit(TraceEvent::Kind kind, const Text& bytes,
              const std::optional<ChannelError>& error) const {
        if (trace_) {
            trace_(TraceEvent{kind, comNumber_, bytes, error});
        }
    }

    std::int32_t comNumber_;
    const std::atomic<bool>& stop_;
    std::atomic<bool> finishing_{false};
    TraceSink trace_;
};

// The link gets a bare pointer to the observer. observer_ is declared before link_, so it is built
// first and destroyed last, and the pointer holds for the link's whole life; keep that order of
// members.
PortSession::PortSession(const PortPlatform& platform, std::int32_t comNumber,
                         const std::atomic<bool>& stop, TraceSink trace, Pace pace)
    : comNumber_(comNumber),
      stop_(stop),
      observer_(std::make_unique<Observer>(comNumber, stop, std::move(trace))),
      link_(platform, LinkRules::cli(pace)) {
    link_.usePort(comNumber);
    link_.observeWith(observer_.get());
}

// Defaulted here and not in the header because the unique_ptr needs the complete Observer to
// delete it.
PortSession::~PortSession() = default;

bool PortSession::stopped() const { return stop_.load(); }

void PortSession::step(SessionStep now) const {
    if (steps_) {
        steps_(now);
    }
}

ProbeStep PortSession::probe() {
    // An earlier confirmation says nothing about the instrument now on the port, so it goes before
    // the new probe starts.
    confirmedSetting_.reset();
    const ProbeResult result = link_.probeSettingMode();
    ProbeStep step{result.outcome, std::nullopt};
    // A setting command that went out may have been taken even if its answer
    // was not awaited (Ctrl+C): the instrument is then owed the working command.
    owesWorking_ = owesWorking_ || result.outcome == ProbeOutcome::answered ||
                   (result.outcome == ProbeOutcome::stopped && result.exchange.sent);
    switch (result.outcome) {
        case ProbeOutcome::answered:
            confirmedSetting_ = result.exchange;
            break;
        case ProbeOutcome::notInSettingMode:
            step.failure = Failure::of(FailureKind::notInSettingMode, comNumber_, Exchange::probe);
            step.failure->reply = result.exchange.reply;
            break;
        default:
            step.failure = failureOf(result.exchange, Exchange::probe);
            break;
    }
    return step;
}

ConnectResult PortSession::connect() {
    ConnectResult result;
    step(SessionStep::connecting);
    // Taken out and cleared in one step, so that one probe lets only one handshake skip its first
    // stage. The local copy lives on through the call that is given a pointer to it.
    const std::optional<ExchangeResult> confirmed = std::exchange(confirmedSetting_, std::nullopt);
    const HandshakeResult handshake = link_.handshake(confirmed ? &*confirmed : nullptr);
    // Past the first stage the instrument is in setting mode, whatever
    // follows: it is owed the working command.
    owesWorking_ = confirmed.has_value() || handshake.stage > 1 || handshake.succeeded();
    if (handshake.outcome == HandshakeOutcome::notInSettingMode) {
        result.failure = Failure::of(FailureKind::notInSettingMode, comNumber_, Exchange::setting);
        result.failure->reply = handshake.setting.reply;
        return result;
    }
    if (!handshake.succeeded()) {
        result.failure = failureOf(handshake.last(), exchangeOfStage(handshake.stage));
        return result;
    }
    result.instrument.version = withoutLineEnd(handshake.version.reply);
    // A handshake can succeed without a reply to its query. That is recorded as silence here, so
    // that it leads to the same second read as a reply that was not whole.
    ReadResult values = handshake.query.replied() ? valuesFrom(handshake.query, Exchange::query)
                                                  : ReadResult{silence(Exchange::query), {}, {}};
    if (values.failure && !stopped()) {
        values = readParameters();  // the handshake's reply was not whole: once more
    }
    // Checked after the values are in, so a stop wins even over a complete read, and the caller
    // never goes on to write after Ctrl+C.
    if (stopped()) {
        result.failure = Failure::of(FailureKind::interrupted, comNumber_, Exchange::read);
        return result;
    }
    result.failure = values.failure;
    result.instrument.values = values.values;
    return result;
}

ReadResult PortSession::readParameters() {
    const ExchangeResult read = link_.readParameters();
    if (!read.replied()) {
        return {failureOf(read, Exchange::read), {}, {}};
    }
    return valuesFrom(read, Exchange::read);
}

// Fields the profile leaves empty keep the text in current, because the command always carries all
// ten values. The steps run strictly in order: build, write, await the reply, read back, compare.
// Each failure returns at once, and what is already in result.written stays available to the
// caller.
WriteResult PortSession::writeAndVerify(const ParameterTexts& current, const Profile& changes) {
    WriteResult result;
    result.written = current;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        if (changes.values[field]) {
            result.written[field] = *changes.values[field];
        }
    }
    step(SessionStep::writing);
    const ExchangeResult write = link_.writeParameters([&result] { return result.written; });
    // Set as soon as the command went out and before the reply is looked at: an instrument that
    // stays silent may still have taken the values. If nothing was sent, the earlier state stands.
    if (write.sent) {
        writeState_ = WriteState::writtenNotVerified;
    }
    if (!write.replied()) {
        result.failure = failureOf(write, Exchange::write);
        return result;
    }
    step(SessionStep::verifying);
    const ExchangeResult readBack = link_.readParameters();
    if (!readBack.replied()) {
        result.failure = failureOf(readBack, Exchange::readBack);
        return result;
    }
    ReadResult values = valuesFrom(readBack, Exchange::readBack);
    if (values.failure) {
        result.failure = values.failure;
        return result;
    }
    // Compared on what the instrument sent: a timeout of 99999 read back
    // after 10000 was written differs, though the window would show 10000.
    result.readBack = values.sent;
    Failure differs = Failure::of(FailureKind::readBackDiffers, comNumber_, Exchange::readBack);
    // Goes through every field before deciding, so that the failure lists all the differences and
    // not just the first. The texts themselves are compared, not the numbers they stand for.
    for (std::size_t field = 0; field < parameterCount; ++field) {
        if (result.written[field] != result.readBack[field]) {
            differs.differences.push_back({field, result.written[field], result.readBack[field]});
        }
    }
    if (!differs.differences.empty()) {
        result.failure = std::move(differs);
        return result;
    }
    // Reached only when all ten fields match; any earlier return after a sent write leaves
    // writtenNotVerified.
    writeState_ = WriteState::verified;
    return result;
}

std::optional<Failure> PortSession::backToWorking() {
    step(SessionStep::returning);
    // Set only around this one exchange. The flag must be lowered again afterwards, or later steps
    // would ignore Ctrl+C.
    observer_->finishRegardless(true);
    const ExchangeResult working = link_.backToWorking();
    observer_->finishRegardless(false);
    workingAcknowledged_ = working.replied();
    // Sending alone settles the debt. When the command did not go out, owesWorking_ keeps its
    // value, so the caller can still see that the instrument needs it.
    if (working.sent) {
        owesWorking_ = false;
        return std::nullopt;  // whether a reply came changes nothing
    }
    if (working.outcome == ReplyOutcome::stopped) {
        return Failure::of(FailureKind::interrupted, comNumber_, Exchange::working);
    }
    // failureOf supplies the cause, such as the port's error; only the kind is then replaced, so
    // that the caller sees which step was missed.
    Failure failure = failureOf(working, Exchange::working);
    failure.kind = FailureKind::workingNotSent;
    return failure;
}

// No exchange has run at this point, so a refused claim is reported under the probe.
std::optional<Failure> PortSession::claim() {
    if (auto refused = link_.claimPort()) {
        return portFailure(comNumber_, Exchange::probe, *refused);
    }
    return std::nullopt;
}

// The order decides the kind: a stop comes first, then an error of the port, and whatever is left
// counts as silence. Meant for exchanges without a usable reply, since an answered one would also
// end as silence.
Failure PortSession::failureOf(const ExchangeResult& exchange, Exchange during) const {
    if (exchange.outcome == ReplyOutcome::stopped) {
        return Failure::of(FailureKind::interrupted, comNumber_, during);
    }
    if (const auto& error = exchange.portFailure()) {
        return portFailure(comNumber_, during, *error);
    }
    return silence(during);
}

Failure PortSession::silence(Exchange during) const {
    return Failure::of(FailureKind::instrumentSilent, comNumber_, during);
}

// On success it hands on both forms: the guarded values for showing and writing, and the sent ones
// that writeAndVerify compares.
ReadResult PortSession::valuesFrom(const ExchangeResult& exchange, Exchange during) const {
    const ValuesRead read = wholeValuesOf(exchange.reply);
    if (!read.values) {
        Failure failure = Failure::of(FailureKind::badReply, comNumber_, during);
        failure.badReply = read.problem;
        return {failure, {}, {}};
    }
    return {std::nullopt, *read.values, read.sent};
}

}  // namespace dm::cli
