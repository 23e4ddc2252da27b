#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "profile.hpp"
#include "session.hpp"

namespace dm::cli {

// One instrument configured on the production line: what the line printed
// for it and the report's JSON line say.
struct ProvisionRecord {
    int count = 0;
    std::string time;  // UTC, ISO 8601
    std::int32_t comNumber = 0;
    std::string version;
    Step failure;  // none: configured and verified
    WriteState state = WriteState::notWritten;
    double seconds = 0;
};

std::string provisionLine(const ProvisionRecord& record);      // UTF-8, for a person
std::string provisionJsonLine(const ProvisionRecord& record);  // one JSON object and "\n"
std::string utcTimestamp(std::chrono::system_clock::time_point when);

// The production-line loop until Ctrl+C; `port` 0: take each port that
// appears. The report (if any) gets one JSON line per instrument.
int runProvision(Session& session, Console& console, const Profile& profile, std::int32_t port,
                 const std::optional<std::string>& reportPath);

}  // namespace dm::cli
