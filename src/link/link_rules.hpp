#pragma once

#include <chrono>
#include <cstdint>

namespace dm {

// How a program paces the line. `window`: the window's timing, which the
// instrument is known to accept (the port reopened before each command with
// its pause). `line`: the port open for the session and each command sent as
// soon as the reply before it is framed, for instruments known to take it.
enum class Pace { window, line };

// The rules a program runs the link by: the window's, or the command line's
// at a pace. Made only by window() and cli().
class LinkRules {
public:
    // Close, pause, open before every command; a failed reopen (or a send the
    // channel refused) is reported and the exchange goes on as if the port
    // were open: the send reaches a closed port and the wait runs out.
    static constexpr LinkRules window() { return LinkRules(Pace::window, true); }
    // The pause counted from the port's last close, so that a port closed
    // longer than that (one that just appeared) opens at once; an exchange
    // that ends at the first failure of the port, with its cause.
    static constexpr LinkRules cli(Pace pace) { return LinkRules(pace, false); }

    static constexpr std::chrono::milliseconds reopenPause{200};
    // A reply is awaited in polls of this length, at most pollLimit of them;
    // the setting-mode probe listens probePollLimit.
    static constexpr std::chrono::milliseconds poll{20};
    static constexpr std::int32_t pollLimit = 100;
    static constexpr std::int32_t probePollLimit = 20;

    // Before each command the port is closed and opened again, after the
    // pause. Otherwise it stays open and is opened only when it is not.
    [[nodiscard]] constexpr bool reopensBeforeEachCommand() const { return pace_ == Pace::window; }
    // The pause counts from the port's last close (or failed open): the line
    // is still closed for a whole pause between a close and the next open,
    // and a port that keeps failing is tried at most once a pause. Otherwise
    // the whole pause is waited before every open.
    [[nodiscard]] constexpr bool pauseCountsFromLastClose() const { return !forWindow_; }
    // The wait ends in the event that frames a reply, rather than at the next
    // poll that finds replyArrived.
    [[nodiscard]] constexpr bool awaitEndsWhenFramed() const { return pace_ == Pace::line; }
    [[nodiscard]] constexpr bool goesOnAfterPortFailure() const { return forWindow_; }

private:
    constexpr LinkRules(Pace pace, bool forWindow) : pace_(pace), forWindow_(forWindow) {}

    Pace pace_;
    bool forWindow_;
};

}  // namespace dm
