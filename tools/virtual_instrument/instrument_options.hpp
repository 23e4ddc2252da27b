#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "instrument_protocol.hpp"

namespace dm::instrument {

struct Options {
    Config protocol;
    bool link = true;  // false with --no-link
    // Where the "comN" link goes; none without a link, or when there is no
    // trusted default folder and none was given.
    std::optional<std::filesystem::path> linkFolder;
    std::optional<std::int32_t> comNumber;  // none: the lowest free number
    std::int32_t baudRate = 9600;           // paces the output, 10 bits a byte
    bool help = false;
    bool version = false;  // print the program's own version and stop
};

struct ParsedOptions {
    std::optional<Options> options;  // none: `error` says why
    std::string error;
};

// `defaultLinkFolder` is where the link goes unless told otherwise (none: no
// trusted folder, so a link needs --link-dir).
ParsedOptions parseOptions(const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& defaultLinkFolder);

// `defaultLinkFolder`: the default folder, or why there is none, for a person.
std::string usage(const std::string& defaultLinkFolder);

// Time on the wire of one byte: start bit, 8 data bits, stop bit.
std::chrono::nanoseconds byteTime(std::int32_t baudRate);

}  // namespace dm::instrument
