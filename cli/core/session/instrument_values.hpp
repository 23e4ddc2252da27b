#pragma once

#include <optional>

#include "link/command_protocol.hpp"
#include "session/failure.hpp"

namespace dm::cli {

// The ten values of a parameter reply as the window would show them, or why
// they cannot be reported as read. A reply must carry the prefix and all ten
// values, each baud rate and parity one the window can select and the two
// numbers whole; a number beyond 0..10000 reads as the window's range guard
// shows it (20000 as 10000), since a write sends back what was read.
struct [[nodiscard]] ValuesRead {
    std::optional<ParameterTexts> values;
    // The same values as the instrument sent them, the numbers unguarded
    // (20000, -7): what a read-back is compared on, and quoted by.
    ParameterTexts sent;
    std::optional<BadReply> problem;
};

[[nodiscard]] ValuesRead wholeValuesOf(const Text& reply);

}  // namespace dm::cli
