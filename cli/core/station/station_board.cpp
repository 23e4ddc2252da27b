/*
 * Keeps one row per port under a lock and lays those rows out as the text table of the live view.
 * Port threads change rows through the station log and on their own, and each change raises a
 * version number. The drawing thread compares that number with the one it last showed, and only
 * when it differs copies the rows and hands them to the layout. The layout works on that copy
 * alone, so it needs no lock.
 */
#include "station/station_board.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "language/messages.hpp"
#include "language/terminal_text.hpp"
#include "language/texts.hpp"

namespace dm::cli {

namespace {
// The caller holds the board's lock. A number not seen before gets a default row, so set() and
// count() work without an earlier add(), and adding a known port again leaves its counts and state
// as they were.
PortRow& rowOf(std::map<std::int32_t, PortRow>& rows, std::int32_t comNumber) {
    PortRow& row = rows[comNumber];
    row.comNumber = comNumber;
    return row;
}
}  // namespace

void StationBoard::add(std::int32_t comNumber) {
    const std::lock_guard held(lock_);
    rowOf(rows_, comNumber);
    ++version_;
}

void StationBoard::set(std::int32_t comNumber, PortState state, std::string reason) {
    const std::lock_guard held(lock_);
    PortRow& row = rowOf(rows_, comNumber);
    row.state = state;
    // A call without a reason empties the old one, so a port that moves on from a failure doesn't
    // carry its text along.
    row.reason = std::move(reason);
    ++version_;
}

void StationBoard::count(std::int32_t comNumber, bool configured, double seconds) {
    const std::lock_guard held(lock_);
    PortRow& row = rowOf(rows_, comNumber);
    // The conditional yields the counter itself, not a copy, so the increment lands in the row.
    ++(configured ? row.configured : row.failed);
    row.lastSeconds = seconds;
    ++version_;
}

// Gives a copy, so that port threads wait only for the copying and not for the drawing.
std::vector<PortRow> StationBoard::rows() const {
    const std::lock_guard held(lock_);
    std::vector<PortRow> rows;
    rows.reserve(rows_.size());
    for (const auto& [number, row] : rows_) {
        rows.push_back(row);
    }
    return rows;
}

// Read this before rows(): a change that slips in between is then drawn at once and again on the
// next look, whereas the other order could miss it.
std::uint64_t StationBoard::version() const {
    const std::lock_guard held(lock_);
    return version_;
}

namespace {

std::string stateText(const PortRow& row, Language language) {
    switch (row.state) {
        case PortState::waitingForPort:
            return fill(language, message::stateWaitingForPort);
        case PortState::waitingForInstrument:
            return fill(language, message::stateWaitingForInstrument);
        case PortState::notAnswering:
            return fill(language, message::stateNotAnswering);
        case PortState::connecting:
            return fill(language, message::stateConnecting);
        case PortState::writing:
            return fill(language, message::stateWriting);
        case PortState::verifying:
            return fill(language, message::stateVerifying);
        case PortState::returning:
            return fill(language, message::stateReturning);
        case PortState::done:
            return fill(language, message::stateDone);
        case PortState::failed:
            return fill(language, message::failedBecause, row.reason);
        case PortState::interrupted:
            return fill(language, message::interrupted);
        case PortState::gone:
            return fill(language, message::stateGone);
        case PortState::stopped:
            return fill(language, message::stateStopped);
        case PortState::blocked:
            return fill(language, message::stateBlocked, row.reason);
        case PortState::notServed:
            return fill(language, message::stateNotServed, row.reason);
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new state lacks its text.
    return {};
}

std::string secondsText(const std::optional<double>& seconds, Language language) {
    if (!seconds) {
        return "-";
    }
    // snprintf cuts a longer number to the buffer instead of writing past it; 12.34 becomes
    // "12.3".
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", *seconds);
    return fill(language, message::seconds, text);
}

bool atWork(PortState state) {
    return state == PortState::connecting || state == PortState::writing ||
           state == PortState::verifying || state == PortState::returning;
}

// The rows past the first `shown`, as one: how many ports, what they did.
std::string restSummed(std::span<const PortRow> rest, Language language) {
    // `rest` must not be empty, as its first and last rows name the range of ports.
    int configured = 0;
    int failed = 0;
    int working = 0;
    for (const PortRow& row : rest) {
        configured += row.configured;
        failed += row.failed;
        working += atWork(row.state) ? 1 : 0;
    }
    return fill(language, message::morePorts, portName(rest.front().comNumber),
                portName(rest.back().comNumber), rest.size(), configured, failed, working);
}

}  // namespace

std::vector<std::string> boardTable(const std::vector<PortRow>& allRows, Language language,
                                    std::size_t columns, std::size_t lines) {
    // The header, the rows that fit, and one line for the rest.
    std::span<const PortRow> rows(allRows);
    std::span<const PortRow> rest;
    // With 10 ports and 6 lines, 11 > 6 holds: the header, 4 rows and one line for the other 6
    // ports make 6. The test for 2 keeps `lines - 2` from wrapping around. Whenever rows are cut,
    // at least two are left for the last line, so it never stands for a single port.
    if (lines >= 2 && allRows.size() + 1 > lines) {
        rows = rows.first(lines - 2);
        rest = std::span<const PortRow>(allRows).subspan(lines - 2);
    }
    struct Cells {
        std::string port, configured, failed, last, state;
    };
    std::vector<Cells> table;
    table.push_back({fill(language, message::columnPort), fill(language, message::columnConfigured),
                     fill(language, message::columnFailed), fill(language, message::columnLast),
                     fill(language, message::columnState)});
    for (const PortRow& row : rows) {
        table.push_back({portName(row.comNumber), std::to_string(row.configured),
                         std::to_string(row.failed), secondsText(row.lastSeconds, language),
                         stateText(row, language)});
    }
    // Widths are taken over the header too, so a long translated heading widens its column. The
    // state comes last and needs no width: it runs on until the line is cut to `columns`.
    std::size_t portWidth = 0;
    std::size_t configuredWidth = 0;
    std::size_t failedWidth = 0;
    std::size_t lastWidth = 0;
    for (const Cells& cells : table) {
        portWidth = std::max(portWidth, displayWidth(cells.port));
        configuredWidth = std::max(configuredWidth, displayWidth(cells.configured));
        failedWidth = std::max(failedWidth, displayWidth(cells.failed));
        lastWidth = std::max(lastWidth, displayWidth(cells.last));
    }
    std::vector<std::string> shown;
    shown.reserve(table.size() + 1);
    for (const Cells& cells : table) {
        const std::string line = paddedTo(cells.port, portWidth) + "  " +
                                 rightAlignedTo(cells.configured, configuredWidth) + "  " +
                                 rightAlignedTo(cells.failed, failedWidth) + "  " +
                                 rightAlignedTo(cells.last, lastWidth) + "  " + cells.state;
        shown.push_back(fittedTo(line, columns));
    }
    if (!rest.empty()) {
        shown.push_back(fittedTo(restSummed(rest, language), columns));
    }
    return shown;
}

}  // namespace dm::cli
