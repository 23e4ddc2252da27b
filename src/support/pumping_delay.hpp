#pragma once

#include <cstdint>

#include "support/event_pump.hpp"

namespace dm {

// Milliseconds per unit code: 0 ms, 1 s, 2 min, 3 h; any other code is itself
// a number of milliseconds.
std::int64_t millisecondsPerUnit(std::int64_t unit);

// The timer's relative due time in 100-ns units (negative), computed in
// double precision and truncated toward zero: 200 ms gives -2000000.
std::int64_t dueTime100ns(std::int32_t amount, std::int64_t unit);

// Wait `amount` units on the window thread while its events go on being
// dispatched.
void delayPumping(EventPump& pump, std::int32_t amount, std::int64_t unit = 0);

}  // namespace dm
