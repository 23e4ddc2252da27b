#pragma once

#include <cstdint>

#include "cli_context.hpp"
#include "profiles/profile.hpp"
#include "session/instrument_runs.hpp"
#include "session/port_session.hpp"
#include "station/instrument_quota.hpp"
#include "station/port_watch.hpp"
#include "station/station_board.hpp"
#include "station/station_log.hpp"

namespace dm::cli {

// What every port of a station shares; each piece is safe to use from every
// port's thread.
struct StationParts {
    const CliContext& context;
    const Profile& profile;
    Pace pace = Pace::window;
    PortWatch& watch;
    StationBoard& board;
    StationLog& log;
    InstrumentQuota& quota;
    VersionCheck versionCheck = VersionCheck::none;
};

// How the station came to serve a port.
enum class PortRole {
    named,     // on the command line: served for the whole run, its claim held throughout
    appeared,  // a port that appeared: served for one instrument, while it stays
};

// One station port's production line, on the port's own thread and its own
// pieces: wait for an instrument (the port's appearance through the watch,
// then the setting-mode probe), configure it, verify, return it to working
// mode, and wait for it to go (unplugged, or its setting window closed) before
// the next. Returns on Ctrl+C, when the line's limit is reached, when a port
// that appeared goes or has served its instrument, or when the port cannot be
// used.
void servePort(const StationParts& parts, const PortPlatform& platform, std::int32_t comNumber,
               PortRole role);

}  // namespace dm::cli
