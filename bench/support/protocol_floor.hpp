#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "instrument_options.hpp"
#include "link/instrument_link.hpp"
#include "link/reply_assembler.hpp"

namespace dm::bench {

// One exchange on the line: the PC's command and the instrument's reply.
struct Exchange {
    std::string command;
    std::string reply;
};

// The least time a run of exchanges can take on the virtual instrument's
// pseudo-terminal, in milliseconds: the link's pause before each open, each
// reply's bytes at the instrument's pace, the silence that frames it (between
// one tick short of the link's silent ticks and all of them) and up to one
// poll by which the link finds it. The PC's commands cross the
// pseudo-terminal at once; on a real line their wire time (`commands`) comes
// on top.
struct ProtocolFloor {
    double low = 0;
    double high = 0;
    double commands = 0;
};

[[nodiscard]] inline ProtocolFloor protocolFloor(const std::vector<Exchange>& exchanges,
                                                 int opens) {
    const double byteMilliseconds = std::chrono::duration<double, std::milli>(
                                        instrument::byteTime(instrument::Options{}.baudRate))
                                        .count();
    constexpr double tickMilliseconds =
        std::chrono::duration<double, std::milli>(ReplyAssembler::tick).count();
    constexpr double framingHigh = ReplyAssembler::silenceTicks * tickMilliseconds;
    constexpr double framingLow = framingHigh - tickMilliseconds;

    ProtocolFloor floor;
    floor.low = floor.high =
        opens * std::chrono::duration<double, std::milli>(LinkRules::reopenPause).count();
    for (const auto& [command, reply] : exchanges) {
        const double replyWire = static_cast<double>(reply.size()) * byteMilliseconds;
        floor.low += replyWire + framingLow;
        floor.high += replyWire + framingHigh +
                      std::chrono::duration<double, std::milli>(LinkRules::poll).count();
        floor.commands += static_cast<double>(command.size()) * byteMilliseconds;
    }
    return floor;
}

}  // namespace dm::bench
