#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "serial/channel_error.hpp"

namespace dm {

// Held while a program works on one COM number; released when destroyed,
// and by the system when the program ends, however it ends.
class PortClaim {
public:
    virtual ~PortClaim() = default;
};

struct [[nodiscard]] ClaimResult {
    std::unique_ptr<PortClaim> held;      // set when claimed
    std::optional<ChannelError> refused;  // portBusy (with the holder where known), or why not
};

// One dualmaster program per instrument. Every program of the suite claims a
// COM number before it opens the port and keeps the claim until it lets the
// link go, so another dualmaster program trying the same number is refused at
// once, also between exchanges while the port itself is closed. The claims are
// advisory: only dualmaster programs look at them.
class PortClaims {
public:
    virtual ~PortClaims() = default;

    virtual ClaimResult claim(std::int32_t comNumber) = 0;

    // Why claims cannot be recorded on this system, if so: every claim is then
    // granted without excluding anyone. For a trace, once.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }
};

}  // namespace dm
