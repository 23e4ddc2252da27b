#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/message_format.hpp"
#include "link/command_protocol.hpp"

namespace dm::cli {

// Besides the parameters' keys (parameterTable), a profile may name the
// version its instrument reported.
inline constexpr std::string_view versionKey = "version";

// A profile is a small object: a text larger than this, or nested deeper,
// is refused before it is parsed further.
inline constexpr std::size_t profileSizeLimit = std::size_t{1} << 20;
inline constexpr std::size_t profileDepthLimit = 16;

// A set of parameters to apply: the values given, by wire position, each
// already checked and in the form the instrument takes ("9600", "odd",
// "100"); a value left out keeps the instrument's. The version is what an
// instrument reported when the profile was read, for information only.
struct Profile {
    std::array<std::optional<std::string>, parameterCount> values;
    std::optional<std::string> version;

    bool operator==(const Profile&) const = default;
};

// Why a profile was refused.
enum class ProfileProblem {
    none,
    // The text is not a JSON object of a profile's size and shape.
    tooLarge,
    zeroByte,
    notJson,
    numberOutOfRange,
    tooDeep,
    trailingContent,
    notAnObject,
    // Its keys and values, in JSON or as key=value.
    repeatedKey,
    unknownKey,
    versionNotText,
    versionNotWritable,
    badValue,
    notAnAssignment,
    // The file it was to be read from.
    notRegularFile,
    cannotOpen,
    cannotRead,
};

// A profile, or the one problem that refused it and the message that names
// what is wrong (the key, the value and what the key takes; or where the
// text stops being JSON).
struct ProfileResult {
    std::optional<Profile> profile;
    ProfileProblem problem = ProfileProblem::none;
    BilingualText error;
};

// The JSON text of a profile: one object of the keys above, each at most
// once, nothing after it but white space; a UTF-8 byte order mark is
// allowed. Never throws.
[[nodiscard]] ProfileResult parseProfileJson(std::string_view json);
// key=value arguments, as `write PORT key=value...` takes them.
[[nodiscard]] ProfileResult parseProfileAssignments(const std::vector<std::string>& assignments);

// A profile as JSON text: the version first when there is one, then the
// values given in wire order; bauds and the two numbers as JSON numbers.
// What `check PROFILE` prints; parseProfileJson gives the same profile back.
[[nodiscard]] std::string canonicalProfileJson(const Profile& profile);

// The profile of what an instrument holds (the ten texts in wire order, as
// the window's controls show them), as `read --json` prints it.
[[nodiscard]] std::string profileJson(const ParameterTexts& values, std::string_view version);

}  // namespace dm::cli
