#pragma once

#include <string>
#include <vector>

#include "link/instrument_link.hpp"

namespace dm::bench {

// What the line itself takes for an exchange, from the core's constants:
// the pause before an open (at a pace that reopens), the reply's bytes at
// 9600 bit/s (10 bits a byte), the silence that frames it (the last of its
// ticks whole, the first perhaps begun) and, at a pace whose wait ends at a
// poll, up to one poll by which the link finds the reply. The PC's own
// command bytes cross a pseudo-terminal at once; on a real line they come on
// top (`commands`).
struct LineFloor {
    double low = 0;       // ms
    double high = 0;      // ms
    double commands = 0;  // ms of the PC's bytes on a real line
};

struct Exchange {
    std::string command;
    std::string reply;
};

[[nodiscard]] LineFloor floorOf(const std::vector<Exchange>& exchanges, const LinkRules& rules);

// The exchanges of one provisioning of the virtual instrument writing
// `values`: the handshake's three, the write, the read-back and the working
// command; `withProbe` adds the setting-mode probe before them.
[[nodiscard]] std::vector<Exchange> provisioningExchanges(const std::string& values,
                                                          const std::string& before,
                                                          bool withProbe);
// The exchanges of `read`: the handshake's three and the working command.
[[nodiscard]] std::vector<Exchange> readExchanges(const std::string& values);

}  // namespace dm::bench
