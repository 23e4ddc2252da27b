#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "language/language.hpp"
#include "link/instrument_link.hpp"
#include "serial/port_enumerator.hpp"
#include "session/failure_messages.hpp"

namespace dm::cli {

class PortThreads;
class PortWatch;

// What the platform gives the program: the pieces the window's front end
// uses (the link's among them), and what it knows of ports beyond them.
struct CliPlatform {
    InstrumentLink::Platform link;
    PortEnumerator& ports;
    // Linux: the device behind a COM number, to show it.
    std::function<std::optional<std::string>(std::int32_t comNumber)> devicePathOf = {};
    PortFacts facts = {};
    // Why the per-user port link folder is ignored; empty while it is used.
    std::string linkFolderProblem = {};
    // The person's language, as the environment says it.
    LocaleSettings locale = {};
    // Where the production line's ports run, each on a thread of its own,
    // and how it learns of ports coming and going; without them there is no
    // production line.
    PortThreads* portThreads = nullptr;
    PortWatch* portWatch = nullptr;
    // How many station ports the process has descriptors for at once, and
    // its limit on open files; none: no such limit.
    struct PortRoom {
        std::size_t ports = 0;
        std::size_t fileLimit = 0;
    };
    std::optional<PortRoom> portRoom = std::nullopt;
};

}  // namespace dm::cli
