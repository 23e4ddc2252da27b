#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exit_codes.hpp"
#include "language/language.hpp"
#include "language/message_format.hpp"
#include "session/failure.hpp"

namespace dm::cli {

// The machine words of the failures that end a run before a port is
// touched, beside those of the typed failures (machineWord).
inline constexpr std::string_view badUsageWord = "bad_usage";
inline constexpr std::string_view badProfileWord = "bad_profile";
inline constexpr std::string_view claimsUnavailableWord = "claims_unavailable";

// A failed run as a script reads it with --json.
struct FailureReport {
    std::string_view word;  // the failure's machine word
    BilingualText message;  // for a person, as standard error says it
    ExitCode exitCode = ExitCode::badUsage;
    std::int32_t port = 0;            // the port named; 0: none
    std::optional<WriteState> state;  // write: how far it got
};

// One JSON object and "\n": {"error", "message", "exit_code", "port"} (port
// null when none), with "state" for a write; the message in `language`.
// Programs read `error`, never `message`.
[[nodiscard]] std::string failureJson(const FailureReport& failure, Language language);

}  // namespace dm::cli
