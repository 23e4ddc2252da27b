#include "station/station_options.hpp"

#include <set>

#include "language/messages.hpp"
#include "language/texts.hpp"

namespace dm::cli {

namespace {

// "COM100-COM107" or "100-107", the lower number first.
std::optional<std::pair<std::int32_t, std::int32_t>> rangeOf(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const auto first = portNumberOf(std::string_view(text).substr(0, dash));
    const auto last = portNumberOf(std::string_view(text).substr(dash + 1));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return std::pair{*first, *last};
}

}  // namespace

std::optional<Pace> paceNamed(std::string_view word) {
    if (word == "window") {
        return Pace::window;
    }
    if (word == "line") {
        return Pace::line;
    }
    return std::nullopt;
}

StationChoice stationChoiceOf(const StationArguments& arguments) {
    StationChoice choice;
    if (const std::optional<Pace> pace = paceNamed(arguments.pace)) {
        choice.pace = *pace;
    } else {
        choice.problem = fill(message::badPace, shortened(arguments.pace));
        return choice;
    }
    std::set<std::int32_t> named;
    const auto name = [&](std::int32_t number) {
        if (!named.insert(number).second) {
            choice.problem = fill(message::portNamedTwice, portName(number));
            return false;
        }
        choice.ports.push_back(number);
        return true;
    };
    for (const std::string& port : arguments.ports) {
        const auto number = portNumberOf(port);
        if (!number) {
            choice.problem = fill(message::badPortName, shortened(port));
            return choice;
        }
        if (!name(*number)) {
            return choice;
        }
    }
    if (!arguments.range.empty()) {
        const auto range = rangeOf(arguments.range);
        if (!range) {
            choice.problem = fill(message::badPortRange, shortened(arguments.range));
            return choice;
        }
        const auto [first, last] = *range;
        // Counted before a single number is taken: a range of millions is
        // refused as it stands.
        const auto count = static_cast<std::uint64_t>(last - first) + 1 + named.size();
        if (count > stationPortLimit) {
            choice.problem = fill(message::tooManyPorts, stationPortLimit, count);
            return choice;
        }
        for (std::int32_t number = first; number <= last; ++number) {
            if (!name(number)) {
                return choice;
            }
            if (number == last) {
                break;  // never past the largest number
            }
        }
    }
    if (choice.ports.size() > stationPortLimit) {
        choice.problem = fill(message::tooManyPorts, stationPortLimit, choice.ports.size());
    }
    return choice;
}

}  // namespace dm::cli
