#include "station_port.hpp"

#include <chrono>

#include "messages.hpp"
#include "provisioning.hpp"
#include "setting_mode_wait.hpp"
#include "texts.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// An instrument answers the setting command only this long after its
// power-up; past it, an answer on the same port comes from the next one.
constexpr std::chrono::milliseconds settingWindow{5000};
// A device node appears before the system has given it its group and mode:
// an open refused this soon after the port appeared is tried again when the
// node changes.
constexpr std::chrono::milliseconds accessSettles{2000};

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
    void awaitDeparture(std::uint64_t departedBefore, Clock::time_point windowClosed);

    const StationParts& parts_;
    std::int32_t comNumber_;
    PortRole role_;
    PortSession session_;
    PortState shown_ = PortState::stopped;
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
    while (!stopped() && parts_.quota.reserve()) {
        if (const std::optional<Failure> unusable = awaitInstrument()) {
            parts_.quota.giveBack();
            endWithout(*unusable);
            return;
        }
        // Counted before the instrument could go, so that a swap faster
        // than anybody looks is still seen.
        const std::uint64_t departedBefore = parts_.watch.departures(comNumber_);
        const auto answered = Clock::now();
        ProvisionRecord record = provisionInstrument(session_, parts_.profile, 0);
        session_.closePort();
        const bool interrupted = record.failure && record.failure->kind == FailureKind::interrupted;
        parts_.log.instrumentDone(std::move(record));
        shown_ = PortState::done;
        if (interrupted || parts_.quota.spent()) {
            return;
        }
        awaitDeparture(departedBefore, answered + settingWindow);
        if (role_ == PortRole::appeared) {
            return;
        }
    }
    if (shown_ == PortState::waitingForPort || shown_ == PortState::waitingForInstrument) {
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
        // watch, never probed while it is away.
        std::optional<Failure> failure = awaitSettingMode(
            session_, Clock::time_point::max(),
            [this](const WaitState& state) { return state.portPresent && !stopped(); });
        if (!failure) {
            return std::nullopt;
        }
        if (stopped()) {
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
