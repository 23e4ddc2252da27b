#include "station/station_port.hpp"

#include <chrono>

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "link/command_protocol.hpp"
#include "session/provisioning.hpp"
#include "session/setting_mode_wait.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A device node appears before the system has given it its group and mode:
// an open refused this soon after the port appeared is tried again when the
// node changes.
constexpr std::chrono::milliseconds accessSettles{2000};
// A present port on which no instrument has answered for longer than a
// setting window (and a probe's round) has one that was powered up before
// the port was watched, or none at all.
constexpr std::chrono::milliseconds noAnswerAfter =
    settingWindowAfterPowerUp + std::chrono::milliseconds(1000);

PortState stateOf(SessionStep step) {
    switch (step) {
        case SessionStep::connecting:
            return PortState::connecting;
        case SessionStep::writing:
            return PortState::writing;
        case SessionStep::verifying:
            return PortState::verifying;
        case SessionStep::returning:
            return PortState::returning;
    }
    return PortState::connecting;
}

class PortLoop {
public:
    PortLoop(const StationParts& parts, const PortPlatform& platform, std::int32_t comNumber,
             PortRole role)
        : parts_(parts),
          comNumber_(comNumber),
          role_(role),
          session_(platform, comNumber, parts.context.stop, parts.context.trace.sink(),
                   parts.pace) {
        session_.watchSteps([this](SessionStep step) { show(stateOf(step)); });
    }

    void run();

private:
    bool stopped() const { return parts_.context.stop.load() || parts_.log.recordLost(); }
    void show(PortState state);
    // None: an instrument answered the setting command and is in setting
    // mode. Otherwise why the port serves no instrument now.
    std::optional<Failure> awaitInstrument();
    void endWithout(const Failure& failure);
    // Another program holding the port is said once each time it starts to,
    // and the row shows it until the port is free again.
    void noteBlocking(const Failure& probe);
    // The port has been present longer than a setting window, and no
    // instrument has answered: a line and the row say so, once.
    void tellNoAnswer(Clock::time_point appeared);
    void awaitDeparture(std::uint64_t departedBefore, Clock::time_point windowClosed);

    const StationParts& parts_;
    std::int32_t comNumber_;
    PortRole role_;
    PortSession session_;
    PortState shown_ = PortState::stopped;
    bool servedOne_ = false;  // an instrument has answered on this port
};

void PortLoop::run() {
    if (role_ == PortRole::named) {
        // Held from the start, also while the port is absent: a second
        // station on the same port is refused at once.
        if (const auto refused = session_.claim()) {
            parts_.log.portUnusable(*refused, true);
            return;
        }
    }
    while (!stopped() && !parts_.quota.spent()) {
        if (const std::optional<Failure> unusable = awaitInstrument()) {
            endWithout(*unusable);
            return;
        }
        // Counted before the instrument could go, so that a swap faster
        // than anybody looks is still seen.
        const std::uint64_t departedBefore = parts_.watch.departures(comNumber_);
        const auto answered = Clock::now();
        // An instrument counts once it has answered, on whichever port: one
        // beyond the line's limit is given back its working mode untouched.
        if (!parts_.quota.reserve()) {
            if (session_.owesWorkingCommand()) {
                [[maybe_unused]] const auto working = session_.backToWorking();
            }
            session_.closePort();
            break;
        }
        servedOne_ = true;
        ProvisionRecord record =
            provisionInstrument(session_, parts_.profile, 0, parts_.versionCheck);
        session_.closePort();
        const bool interrupted = record.failure && record.failure->kind == FailureKind::interrupted;
        const bool unplugged = record.failure && record.failure->kind == FailureKind::unplugged;
        parts_.log.instrumentDone(std::move(record));
        shown_ = PortState::done;
        if (interrupted || parts_.quota.spent()) {
            return;
        }
        // Past the instrument's setting window, an answer on the same port
        // comes from the next one. An unplugged instrument has left already,
        // even where the port never went away (another device took its name):
        // what answers next is new.
        if (!unplugged) {
            awaitDeparture(departedBefore, answered + settingWindowAfterPowerUp);
        }
        if (role_ == PortRole::appeared) {
            return;
        }
    }
    if (shown_ == PortState::waitingForPort || shown_ == PortState::waitingForInstrument ||
        shown_ == PortState::notAnswering) {
        show(PortState::stopped);
    }
}

void PortLoop::show(PortState state) {
    if (state == shown_) {
        return;
    }
    const std::string port = portName(comNumber_);
    if (state == PortState::waitingForPort) {
        parts_.context.trace.note(fill(message::waitingForPort, port));
    } else if (state == PortState::waitingForInstrument) {
        parts_.context.trace.note(fill(message::waitingForSettingMode, port));
    }
    shown_ = state;
    parts_.board.set(comNumber_, state);
}

std::optional<Failure> PortLoop::awaitInstrument() {
    for (;;) {
        const bool waitedForPort = !parts_.watch.isPresent(comNumber_);
        if (waitedForPort) {
            if (role_ == PortRole::appeared) {
                return Failure::of(FailureKind::portMissing, comNumber_, Exchange::probe);
            }
            show(PortState::waitingForPort);
            if (!awaitPresent(parts_.watch, comNumber_)) {
                return Failure::of(FailureKind::interrupted, comNumber_, Exchange::probe);
            }
        }
        const auto appeared = Clock::now();
        const std::uint64_t seen = parts_.watch.changes();
        show(PortState::waitingForInstrument);
        // A port that goes while it is probed is awaited again through the
        // watch, never probed while it is away; the line's limit reached on
        // other ports ends the wait. An instrument is expected to answer
        // within its setting window of a port that has just appeared (powered
        // with it), or of the station's start; between two instruments on a
        // port that stays, the next one is simply not there yet.
        bool toldNoAnswer = !waitedForPort && servedOne_;
        std::optional<Failure> failure =
            awaitSettingMode(session_, Clock::time_point::max(), [&](const WaitState& state) {
                noteBlocking(*state.failure);
                if (state.portPresent && !toldNoAnswer && Clock::now() > appeared + noAnswerAfter) {
                    toldNoAnswer = true;
                    tellNoAnswer(appeared);
                }
                return state.portPresent && !parts_.quota.spent() && !stopped();
            });
        if (!failure) {
            return std::nullopt;
        }
        if (parts_.quota.spent() || stopped()) {
            return Failure::of(FailureKind::interrupted, comNumber_, Exchange::probe);
        }
        if (failure->kind == FailureKind::portMissing && role_ == PortRole::named) {
            continue;
        }
        if (failure->kind == FailureKind::accessDenied && waitedForPort &&
            Clock::now() < appeared + accessSettles) {
            parts_.watch.awaitChange(seen, appeared + accessSettles);
            continue;
        }
        return failure;
    }
}

void PortLoop::noteBlocking(const Failure& probe) {
    const bool blocked = probe.kind == FailureKind::portBusy && !probe.claimRefused;
    if (blocked && shown_ != PortState::blocked) {
        shown_ = PortState::blocked;
        parts_.log.portBlocked(probe);
    } else if (!blocked && shown_ == PortState::blocked) {
        show(PortState::waitingForInstrument);
    }
}

void PortLoop::tellNoAnswer(Clock::time_point appeared) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - appeared).count();
    parts_.context.console.errorRemark(
        fill(parts_.context.language, message::noAnswerYet, portName(comNumber_), seconds));
    show(PortState::notAnswering);
}

void PortLoop::endWithout(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::interrupted:
            show(PortState::stopped);
            return;
        case FailureKind::portMissing:
            show(PortState::gone);  // a port that appeared went again
            return;
        default:
            shown_ = PortState::failed;
            parts_.log.portUnusable(failure, role_ == PortRole::named);
            return;
    }
}

// Until the port goes or the instrument's setting window has closed, so that
// the same instrument is never taken twice.
void PortLoop::awaitDeparture(std::uint64_t departedBefore, Clock::time_point windowClosed) {
    PortWatch& watch = parts_.watch;
    while (!stopped() && !watch.interrupted() && Clock::now() < windowClosed) {
        const std::uint64_t seen = watch.changes();
        if (watch.departures(comNumber_) != departedBefore || !watch.isPresent(comNumber_)) {
            return;
        }
        watch.awaitChange(seen, windowClosed);
    }
}

}  // namespace

void servePort(const StationParts& parts, const PortPlatform& platform, std::int32_t comNumber,
               PortRole role) {
    PortLoop loop(parts, platform, comNumber, role);
    loop.run();
}

}  // namespace dm::cli
