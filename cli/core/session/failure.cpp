/*
 * Sorts failures into the codes and words that programs decide on, and builds the typed failure
 * for a port error. portFailure turns a channel error into a kind and keeps the error itself as
 * the cause; exitCodeOf and machineWord then work from the kind or the write state alone. None of
 * them keeps state between calls.
 */
#include "session/failure.hpp"

namespace dm::cli {

// Several kinds share one code: portBusy and accessDenied both give portProblem, so only the
// machine word tells them apart. The switch has no default, which lets a compiler's switch warning
// point at a kind added without a code.
ExitCode exitCodeOf(FailureKind kind) {
    switch (kind) {
        case FailureKind::portMissing:
        case FailureKind::portBusy:
        case FailureKind::accessDenied:
        case FailureKind::portFailed:
        case FailureKind::unplugged:
            return ExitCode::portProblem;
        case FailureKind::notInSettingMode:
        case FailureKind::instrumentSilent:
        case FailureKind::badReply:
        case FailureKind::versionDiffers:
            return ExitCode::instrumentSilent;
        case FailureKind::readBackDiffers:
            return ExitCode::readBackDiffers;
        case FailureKind::workingNotSent:
            return ExitCode::workingNotSent;
        case FailureKind::interrupted:
            return ExitCode::interrupted;
    }
    return ExitCode::portProblem;
}

std::string_view machineWord(FailureKind kind) {
    switch (kind) {
        case FailureKind::portMissing:
            return "port_missing";
        case FailureKind::portBusy:
            return "port_busy";
        case FailureKind::accessDenied:
            return "access_denied";
        case FailureKind::portFailed:
            return "port_failed";
        case FailureKind::unplugged:
            return "unplugged";
        case FailureKind::notInSettingMode:
            return "not_in_setting_mode";
        case FailureKind::instrumentSilent:
            return "instrument_silent";
        case FailureKind::badReply:
            return "bad_reply";
        case FailureKind::versionDiffers:
            return "version_differs";
        case FailureKind::readBackDiffers:
            return "read_back_differs";
        case FailureKind::workingNotSent:
            return "working_not_sent";
        case FailureKind::interrupted:
            return "interrupted";
    }
    return "";
}

// failureJson writes this word as "state", so changing one changes what scripts read.
std::string_view machineWord(WriteState state) {
    switch (state) {
        case WriteState::notWritten:
            return "not_written";
        case WriteState::writtenNotVerified:
            return "written_not_verified";
        case WriteState::verified:
            return "verified";
    }
    return "";
}

Failure portFailure(std::int32_t comNumber, Exchange during, ChannelError cause) {
    Failure failure;
    switch (cause.kind) {
        case ChannelError::Kind::claimedByOtherProgram:
            // Shares portBusy with a port the system reports as busy; claimRefused keeps the two
            // apart for portMessage.
            failure.kind = FailureKind::portBusy;
            failure.claimRefused = true;
            break;
        case ChannelError::Kind::noSuchPort:
            failure.kind = FailureKind::portMissing;
            break;
        case ChannelError::Kind::portBusy:
            failure.kind = FailureKind::portBusy;
            break;
        case ChannelError::Kind::accessDenied:
            failure.kind = FailureKind::accessDenied;
            break;
        case ChannelError::Kind::deviceChanged:
            failure.kind = FailureKind::unplugged;
            break;
        // Kinds without a case of their own end here, writeTimedOut among them.
        default:
            failure.kind = FailureKind::portFailed;
            break;
    }
    failure.comNumber = comNumber;
    failure.during = during;
    // Moved only after the switch has read cause.kind. portMessage dereferences the cause, so it
    // has to be set for every port kind.
    failure.cause = std::move(cause);
    return failure;
}

}  // namespace dm::cli
