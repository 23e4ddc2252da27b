#pragma once

#include <atomic>

#include "cli_platform.hpp"
#include "language/message_format.hpp"
#include "output/console.hpp"
#include "output/trace.hpp"
#include "session/port_session.hpp"

namespace dm::cli {

// What every command of one run works with.
struct CliContext {
    const CliPlatform& platform;
    Console& console;
    Language language = Language::chinese;
    Trace& trace;
    const std::atomic<bool>& stop;  // Ctrl+C
    // --json: a failure is also one JSON object on standard output.
    bool json = false;

    PortPlatform portPlatform() const { return platform.link; }
    std::string say(const BilingualText& text) const { return text.in(language); }
};

}  // namespace dm::cli
