#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "language/language.hpp"
#include "language/message_format.hpp"
#include "output/console.hpp"
#include "session/port_session.hpp"

namespace dm::cli {

// The -v trace on standard error: every command the channel took, every
// send it refused with its cause, every reply as framed and every port that
// would not open, each with the seconds since the start and its bytes in C
// notation. Silent unless verbose. Several ports' sessions may report to it
// at once, each from its own thread.
class Trace {
public:
    Trace(Console& console, Language language, bool verbose);

    bool verbose() const { return verbose_; }
    // From now on each line of a port names it: several ports share the
    // trace.
    void namePorts() { namePorts_ = true; }
    // What a PortSession reports to; none unless verbose.
    [[nodiscard]] TraceSink sink();
    // A line of the program's own (what it waits for, what it ignores).
    void note(const BilingualText& text);

private:
    void show(const TraceEvent& event);
    void line(const std::string& text);

    Console& console_;
    Language language_;
    bool verbose_;
    std::atomic<bool> namePorts_{false};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex lock_;
    // A port that stays away while it is awaited fails every few hundred
    // milliseconds: the same failure is shown once until something else
    // happens on that port.
    std::map<std::int32_t, std::string> lastPortFailure_;
};

}  // namespace dm::cli
