#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli_context.hpp"
#include "profiles/profile.hpp"
#include "records/station_records.hpp"
#include "session/port_session.hpp"

namespace dm::cli {

// What a production-line run is asked to do.
struct StationOptions {
    // The ports it serves, each for the whole run; none: every port that
    // appears, one instrument for each appearance.
    std::vector<std::int32_t> ports;
    Pace pace = Pace::window;
    // Stop after this many instruments (configured or failed); none: until
    // Ctrl+C.
    std::optional<int> limit;
    // The instrument's version must be the profile's before anything is written.
    bool checkVersion = false;
    // Where, and as whom, records are kept (jsonPath: one line per instrument).
    RecordOptions records{};
};

// The production line on every port at once, one process: each port runs
// its own loop on its own thread and engine, so that a fault, a hang-up, a
// removal or a stuck instrument on one port never delays or disturbs another.
// One writer takes every port's lines and report lines; on a terminal a live
// view shows each port's state. Ctrl+C ends every port at its next wait.
// Gives the exit code.
[[nodiscard]] int runStation(const CliContext& context, const Profile& profile,
                             const StationOptions& options);

}  // namespace dm::cli
