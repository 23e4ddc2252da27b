#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_platform.hpp"

namespace dm::cli {

// One present port, for `ports`.
struct PortInfo {
    std::int32_t comNumber = 0;
    std::string friendlyName;           // UTF-8, as the platform gave it
    std::optional<std::string> device;  // Linux: the device path
};

// The present ports, in the platform's order. A list is only ever shown or
// compared by number: no port is taken by its place in it.
[[nodiscard]] std::vector<PortInfo> presentPorts(const CliPlatform& platform);
[[nodiscard]] std::set<std::int32_t> presentPortNumbers(const CliPlatform& platform);

}  // namespace dm::cli
