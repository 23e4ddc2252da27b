#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "language/language.hpp"

namespace dm::cli {

// Where a station port stands.
enum class PortState {
    waitingForPort,        // the port is absent
    waitingForInstrument,  // present: the setting command goes out until one answers
    notAnswering,          // present for longer than a setting window, and no answer yet
    connecting,
    writing,
    verifying,
    returning,  // the working command
    done,       // configured: the next instrument, please
    failed,     // with the reason
    interrupted,
    gone,       // a port that appeared went again before an instrument answered
    stopped,    // the port's loop has ended
    blocked,    // another program holds the port (its lock file names it): waiting until it lets go
    notServed,  // refused before any open (no room for its descriptors), with the reason
};

// One port of the live view.
struct PortRow {
    std::int32_t comNumber = 0;
    PortState state = PortState::waitingForPort;
    std::string reason;  // failed: in the run's language
    int configured = 0;
    int failed = 0;
    std::optional<double> lastSeconds;  // the last instrument's time
};

// Every station port's row, updated from each port's thread and read by the
// thread that draws the view.
class StationBoard {
public:
    void add(std::int32_t comNumber);
    void set(std::int32_t comNumber, PortState state, std::string reason = {});
    // One instrument done on the port, configured or not, in `seconds`.
    void count(std::int32_t comNumber, bool configured, double seconds);

    // By COM number.
    [[nodiscard]] std::vector<PortRow> rows() const;
    // Grows with every change.
    [[nodiscard]] std::uint64_t version() const;

private:
    mutable std::mutex lock_;
    std::map<std::int32_t, PortRow> rows_;
    std::uint64_t version_ = 0;
};

// The live view: a header and one row per port (port, instruments configured
// and failed, the last one's time, state), each at most `columns` wide, and
// at most `lines` lines in all: the ports beyond them are summed up in the
// last row, so that the view never scrolls itself off the terminal.
[[nodiscard]] std::vector<std::string> boardTable(const std::vector<PortRow>& rows,
                                                  Language language, std::size_t columns,
                                                  std::size_t lines = SIZE_MAX);

}  // namespace dm::cli
