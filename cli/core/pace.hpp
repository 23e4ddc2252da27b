#pragma once

namespace dm::cli {

// How a session paces the line. `window`: the window's timing, which the
// instrument is known to accept (the port reopened before each command with
// its pause). `line`: the port open for the session and each command sent as
// soon as the reply before it is framed, for instruments known to take it.
enum class Pace { window, line };

}  // namespace dm::cli
