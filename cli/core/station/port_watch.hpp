#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace dm::cli {

// Which COM numbers are present, and a wait for them to change that the
// platform's own notification ends (a folder watched, a device message), so
// that a station waits for its ports without rescanning. A port is looked up
// by its number alone, never found in a list.
//
// The platform's part says whether a number is present and notes each change
// it is told of; the waits are this class's. Every member may be used from
// any thread.
// How a platform looks for ports coming and going by itself.
struct WatchFallback {
    // The system's words for why it is not told (a call and its error);
    // empty: it is told, and looks besides.
    std::string cause;
    std::chrono::milliseconds every{0};
    bool everyPort = false;  // every port, rather than the ports waited on
};

class PortWatch {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PortWatch() = default;

    // Whether a device is COMn now: that number looked up, nothing listed.
    [[nodiscard]] virtual bool isPresent(std::int32_t comNumber) const = 0;
    // The ports a station waits on; none: every port that appears. A platform
    // that has to look for changes itself looks at just these.
    virtual void watchPorts(const std::set<std::int32_t>& /*comNumbers*/) {}
    // How the platform looks for changes itself, besides being told or
    // instead: for -v. None: it is told, and only told.
    [[nodiscard]] virtual std::optional<WatchFallback> fallback() const { return std::nullopt; }

    // Grows with every change the platform noted.
    [[nodiscard]] std::uint64_t changes() const;
    // How often COMn went away since the start, as far as the platform could
    // tell the number: a port unplugged and plugged again at once has gone,
    // though it is present again by the time anybody looks.
    [[nodiscard]] std::uint64_t departures(std::int32_t comNumber) const;
    // Until a change after `seen`, interrupt() or `deadline`.
    void awaitChange(std::uint64_t seen, Clock::time_point deadline) const;
    // Ends every wait, now and later.
    void interrupt();
    [[nodiscard]] bool interrupted() const;

protected:
    // A port may have come or gone.
    void noteChange();
    // COMn went away.
    void noteDeparture(std::int32_t comNumber);

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    std::map<std::int32_t, std::uint64_t> departures_;
    bool interrupted_ = false;
};

// Until COMn is present (true) or the watch is interrupted (false).
[[nodiscard]] bool awaitPresent(const PortWatch& watch, std::int32_t comNumber);

}  // namespace dm::cli
