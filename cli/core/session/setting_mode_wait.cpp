/*
 * Repeats the probe until the instrument answers or something ends the wait: a stop, a failure
 * that time will not cure, the deadline or the progress callback. The loop adds no delay of its
 * own between probes.
 */
#include "session/setting_mode_wait.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A busy port ends the wait only when its claim was refused; one that is busy for another reason
// is probed again.
bool waitingCannotHelp(const Failure& failure) {
    return (failure.kind == FailureKind::portBusy && failure.claimRefused) ||
           failure.kind == FailureKind::accessDenied;
}

WaitState stateAfter(const Failure& failure, Clock::time_point started,
                     Clock::time_point deadline) {
    const auto now = Clock::now();
    WaitState state;
    state.portPresent = failure.kind != FailureKind::portMissing;
    state.failure = &failure;
    state.waited = std::chrono::duration_cast<std::chrono::seconds>(now - started);
    // The largest time point stands for no deadline, and left then stays empty. Whole seconds are
    // cut, not rounded: 2.9 seconds show as 2.
    if (deadline != Clock::time_point::max()) {
        state.left = std::chrono::duration_cast<std::chrono::seconds>(deadline - now);
    }
    return state;
}

}  // namespace

std::optional<Failure> awaitSettingMode(PortSession& session, Clock::time_point deadline,
                                        const WaitProgress& progress) {
    const auto started = Clock::now();
    for (;;) {
        ProbeStep probe = session.probe();
        if (probe.outcome == ProbeOutcome::answered) {
            return std::nullopt;
        }
        // Every outcome but answered carries a failure, so this is never empty here.
        Failure& failure = *probe.failure;
        if (failure.kind == FailureKind::interrupted) {
            // The last setting command may have been taken: not left so.
            if (session.owesWorkingCommand()) {
                [[maybe_unused]] const auto working = session.backToWorking();
            }
            return failure;
        }
        // Tested after the probe, so even a deadline already past allows one attempt.
        if (waitingCannotHelp(failure) || Clock::now() >= deadline) {
            return failure;
        }
        if (progress && !progress(stateAfter(failure, started, deadline))) {
            return failure;
        }
    }
}

}  // namespace dm::cli
