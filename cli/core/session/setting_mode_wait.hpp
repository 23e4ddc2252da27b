#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "session/port_session.hpp"

namespace dm::cli {

// Where a wait for the setting window stands, after each probe.
struct WaitState {
    bool portPresent = true;  // false: the last probe found no device for the number
    std::chrono::seconds waited{0};
    std::optional<std::chrono::seconds> left;  // none without a deadline
    const Failure* failure = nullptr;          // the probe's, for the time of the call
};
// Told after each probe that did not end the wait; false ends it there, with
// that probe's failure.
using WaitProgress = std::function<bool(const WaitState&)>;

// The setting-mode probe on the session's port, again and again, until the
// instrument answers it (none), Ctrl+C (interrupted) or the deadline passes
// (the last probe's failure). An absent port is a probe whose open fails: the
// port needs no list and keeps its claim for the whole wait. A port another
// dualmaster program has claimed, or one the user may not open, ends the wait
// at once: waiting does not change it.
[[nodiscard]] std::optional<Failure> awaitSettingMode(
    PortSession& session, std::chrono::steady_clock::time_point deadline,
    const WaitProgress& progress);

}  // namespace dm::cli
