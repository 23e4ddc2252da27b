#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "language/message_format.hpp"
#include "session/pace.hpp"

namespace dm::cli {

// What `provision` is told of its station, as given.
struct StationArguments {
    std::vector<std::string> ports;  // --port, repeated
    std::string range;               // --ports COMa-COMb
    std::string pace = "window";     // --pace window|line
};

// The most ports one station serves: each is a thread of its own.
inline constexpr std::size_t stationPortLimit = 256;

// The station's ports and pace, or what is wrong with them. No port named:
// every port that appears.
struct [[nodiscard]] StationChoice {
    std::vector<std::int32_t> ports;  // by number, each once
    Pace pace = Pace::window;
    std::optional<BilingualText> problem;
};
StationChoice stationChoiceOf(const StationArguments& arguments);

// "window" or "line"; none for another word.
[[nodiscard]] std::optional<Pace> paceNamed(std::string_view word);

}  // namespace dm::cli
