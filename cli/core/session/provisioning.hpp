#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "profiles/profile.hpp"
#include "session/failure.hpp"
#include "session/failure_messages.hpp"
#include "session/instrument_runs.hpp"
#include "session/port_session.hpp"

namespace dm::cli {

// One instrument configured on the production line: what the line printed
// for it and the report's JSON line say.
struct ProvisionRecord {
    int count = 0;
    std::string time;  // UTC, ISO 8601
    std::int32_t comNumber = 0;
    Text version;                    // as the instrument sent it
    std::optional<Failure> failure;  // none: configured, verified and back to working
    WriteState state = WriteState::notWritten;
    double seconds = 0;
    // What the record of the instrument is made of besides.
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    std::optional<ParameterTexts> written;
    std::optional<ParameterTexts> readBack;  // as the instrument sent them
    bool connected = false;
    RunResult::Working working = RunResult::Working::notOwed;
};

// For a person, in the language given.
[[nodiscard]] std::string provisionLine(const ProvisionRecord& record, Language language,
                                        const PortFacts& facts);
[[nodiscard]] std::string utcTimestamp(std::chrono::system_clock::time_point when);

// One instrument on the session's port, which has just answered the setting
// command: configured from the profile, verified, back to working mode.
[[nodiscard]] ProvisionRecord provisionInstrument(PortSession& session, const Profile& profile,
                                                  int count,
                                                  VersionCheck check = VersionCheck::none);

}  // namespace dm::cli
