#pragma once

#include <functional>
#include <optional>
#include <string>

#include "language/message_format.hpp"
#include "session/failure.hpp"

namespace dm::cli {

// What the platform tells of a device beyond its error, for the causes a
// message names.
struct PortFacts {
    // POSIX: the group whose members may open the device; unset where no
    // group decides (Windows).
    std::function<std::optional<std::string>(const std::string& device)> deviceGroupOf;
};

// The failure in words a user can act on: what went wrong, on which port,
// and the platform's own words for the cause.
[[nodiscard]] BilingualText messageOf(const Failure& failure, const PortFacts& facts);
[[nodiscard]] BilingualText describe(WriteState state);
// The platform's words for an error: the device, its text and its code.
[[nodiscard]] BilingualText causeOf(const ChannelError& error);

}  // namespace dm::cli
