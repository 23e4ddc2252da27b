#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/command_protocol.hpp"
#include "support/c_notation.hpp"

namespace dm::instrument {

// The device side of the setup protocol, without any I/O: received bytes in,
// what to put on the line out. Commands are lines that begin with
// "+++@@@AAA=" and end with "\r\n".

// Misbehaviours on demand, for testing the PC side.
enum class Fault {
    none,
    silent,       // never answers anything
    okToSetting,  // answers the setting command with "OK\r\n" and stays working
    noPrefix,     // the parameter reply lacks "+++@@@AAA="
    fewValues,    // the parameter reply carries fewer than ten values
    longBurst,    // the parameter reply is padded to a burst of burstLength bytes
    gap,          // the parameter reply pauses for gap in its middle
    garbage,      // every reply is preceded by garbage bytes (a zero among them)
    hangUp,       // hangs up (closes the line) in the middle of the parameter reply
};

struct Config {
    std::string version = "V1.00";
    // Wire order: baud and parity of the device's COM1 to COM4, timeout,
    // poll interval.
    std::array<std::string, parameterCount> values{"9600", "none",   "19200", "even", "38400",
                                                   "odd",  "115200", "none",  "1000", "200"};
    // The setting command is accepted only this long after power-up; zero
    // keeps the window open for ever.
    std::chrono::milliseconds settingWindow = settingWindowAfterPowerUp;
    // What a parameter reply carries once a write was taken, in place of what
    // it wrote: an instrument that reads back other than it took. None: the
    // values written.
    std::optional<std::array<std::string, 10>> readBack;
    Fault fault = Fault::none;
    std::size_t fewValues = 7;
    std::size_t burstLength = 300;
    std::chrono::milliseconds gap{120};
};

// One step of the line's output. Sends are paced at the line's speed by the
// caller; pauses and the hang-up are taken as they come.
struct Action {
    enum class Kind { send, pause, hangUp };
    Kind kind = Kind::send;
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

// A complete command line and what the instrument made of it.
struct Exchange {
    std::string command;  // as received, line end included
    std::vector<Action> reply;
    std::string note;  // for the log
};

enum class Mode { working, setting };

inline constexpr std::size_t longestLine = 4096;  // longer input is dropped

class InstrumentProtocol {
public:
    explicit InstrumentProtocol(Config config);

    // Feeds received bytes; `sincePowerUp` dates them. Gives one exchange per
    // command line completed by these bytes.
    std::vector<Exchange> receive(std::string_view bytes, std::chrono::milliseconds sincePowerUp);

    Mode mode() const { return mode_; }
    const std::array<std::string, parameterCount>& values() const { return config_.values; }

private:
    Exchange handleLine(const std::string& line, std::chrono::milliseconds sincePowerUp);
    std::vector<Action> settingReply(std::chrono::milliseconds sincePowerUp, std::string& note);
    std::vector<Action> parameterReply() const;
    std::vector<Action> writeReply(std::string_view fields, std::string& note);
    std::vector<Action> plainReply(std::string text) const;

    Config config_;
    Mode mode_ = Mode::working;
    bool written_ = false;
    std::string pending_;
};

// The log shows the line's bytes in C notation: dm::escaped.
using dm::escaped;

}  // namespace dm::instrument
