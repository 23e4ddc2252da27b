#pragma once

#include <atomic>

namespace dm::cli {

// Set by the platform's Ctrl+C handler (a signal handler or a console control
// handler), read between and inside the exchanges. Lock-free, so that a
// signal handler may store it.
std::atomic<bool>& interruptRequest();

inline void requestInterrupt() noexcept { interruptRequest().store(true); }
inline bool interrupted() { return interruptRequest().load(); }

}  // namespace dm::cli
