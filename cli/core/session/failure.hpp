#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_codes.hpp"
#include "serial/channel_error.hpp"
#include "support/text.hpp"

namespace dm::cli {

// Why a run on one port failed, as a program decides on it. The exit code,
// the machine word of the report and the message for a person are all
// derived from it, never the other way round.
enum class FailureKind {
    portMissing,       // no device is that COM number (unplugged, misnamed)
    portBusy,          // another program has the port, or another dualmaster program its claim
    accessDenied,      // the user may not open the device
    portFailed,        // the port opened but failed, or would not take its settings
    unplugged,         // the instrument's device went, or another took its place, in mid-session
    notInSettingMode,  // the instrument answered, but not in setting mode
    instrumentSilent,  // no reply within the wait
    badReply,          // a parameter reply that is not whole
    versionDiffers,    // --check-version: the instrument reports another version than the profile
    readBackDiffers,   // the instrument did not take every value written
    workingNotSent,    // configured, but the working command did not go out
    interrupted,       // Ctrl+C
};

// The exchange a failure happened in.
enum class Exchange { probe, setting, version, query, read, write, readBack, working };

// How far a write got: `writtenNotVerified` only once the channel took every
// byte of the write command.
enum class WriteState { notWritten, writtenNotVerified, verified };

// A parameter reply that cannot be reported as read.
struct BadReply {
    enum class Problem { noPrefix, fewValues, unknownValue };
    Problem problem = Problem::noPrefix;
    std::size_t valuesCarried = 0;  // fewValues
    std::size_t field = 0;          // unknownValue: its wire position
    Text reply;
};

// One value that came back other than it was written.
struct Difference {
    std::size_t field = 0;  // wire position
    Text written;
    Text readBack;
};

struct Failure {
    FailureKind kind = FailureKind::instrumentSilent;
    std::int32_t comNumber = 0;
    Exchange during = Exchange::setting;
    // The port's or the send's error, as the platform gave it.
    std::optional<ChannelError> cause;
    // The port's claim was refused: another dualmaster program holds it.
    bool claimRefused = false;
    Text reply;  // notInSettingMode: what the instrument said; versionDiffers: its version
    std::string profileVersion;  // versionDiffers: the profile's, UTF-8
    std::optional<BadReply> badReply;
    std::vector<Difference> differences;  // readBackDiffers

    static Failure of(FailureKind kind, std::int32_t comNumber, Exchange during) {
        Failure failure;
        failure.kind = kind;
        failure.comNumber = comNumber;
        failure.during = during;
        return failure;
    }
};

[[nodiscard]] ExitCode exitCodeOf(FailureKind kind);
// The stable word of the report ("port_missing", "working_not_sent", ...).
[[nodiscard]] std::string_view machineWord(FailureKind kind);
// "not_written", "written_not_verified", "verified".
[[nodiscard]] std::string_view machineWord(WriteState state);

// The failure of a port that would not open or took nothing, by the error's
// kind.
[[nodiscard]] Failure portFailure(std::int32_t comNumber, Exchange during, ChannelError cause);

}  // namespace dm::cli
