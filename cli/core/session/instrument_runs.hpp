#pragma once

#include <optional>

#include "profiles/profile.hpp"
#include "session/port_session.hpp"

namespace dm::cli {

// One run on an instrument, from the connect to the working command.
struct [[nodiscard]] RunResult {
    std::optional<Failure> failure;  // none: done, and the working command went out
    // Read: the values read. Configure: the values read back, equal to those
    // written. Set also when only the working command failed afterwards.
    std::optional<InstrumentValues> instrument;
    Text version;  // as the handshake got it, also when a later step failed
    // Configure: what the write command carried, and the values the
    // instrument sent back, also when they differ.
    std::optional<ParameterTexts> written;
    std::optional<ParameterTexts> readBack;
    // Whether the handshake put the instrument in setting mode, and how its
    // working command went.
    bool connected = false;
    enum class Working {
        notOwed,
        acknowledged,
        unacknowledged,
        notSent
    } working = Working::notOwed;
    WriteState state = WriteState::notWritten;
    // The working command did not go out after another failure: the
    // instrument stays in setting mode.
    bool leftInSettingMode = false;
};

// Connect, read the ten values, back to working.
RunResult readInstrument(PortSession& session);
// Whether the instrument's version must be the profile's before anything is
// written (--check-version).
enum class VersionCheck { none, profiles };

// Connect, read, write the profile's values over the instrument's, read back
// and compare, back to working. The per-instrument cycle of `write` and of
// the production line.
RunResult configureInstrument(PortSession& session, const Profile& profile,
                              VersionCheck check = VersionCheck::none);

}  // namespace dm::cli
