#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/command_protocol.hpp"

namespace dm::cli {

// The profile's keys, in the wire order of the ten parameters.
inline constexpr std::array<std::string_view, parameterCount> parameterKeys = {
    "com1.baud",   "com1.parity", "com2.baud",   "com2.parity", "com3.baud",
    "com3.parity", "com4.baud",   "com4.parity", "timeout",     "poll_interval"};
inline constexpr std::string_view versionKey = "version";

inline constexpr int numberMinimum = 0;
inline constexpr int numberMaximum = 10000;

// A set of parameters to apply: the values given, by wire position, each
// already checked and in the form the instrument takes ("9600", "odd",
// "100"); a value left out keeps the instrument's. The version is what an
// instrument reported when the profile was read, for information only.
struct Profile {
    std::array<std::optional<std::string>, parameterCount> values;
    std::optional<std::string> version;

    bool operator==(const Profile&) const = default;
};

// A profile, or the one message (UTF-8) that names what is wrong.
struct ProfileResult {
    std::optional<Profile> profile;
    std::string error;
};

// The JSON text of a profile file.
ProfileResult parseProfileJson(std::string_view json);
// key=value arguments, as `write PORT key=value...` takes them.
ProfileResult parseProfileAssignments(const std::vector<std::string>& assignments);

// The profile of what an instrument holds (the ten texts in wire order, as
// the window's controls show them), as `read --json` prints it: bauds and
// the two numbers as JSON numbers where they are numbers.
std::string profileJson(const ParameterTexts& values, std::string_view version);

}  // namespace dm::cli
