#include "support/pumping_delay.hpp"

#include <cmath>
#include <limits>

namespace dm {

std::int64_t millisecondsPerUnit(std::int64_t unit) {
    switch (unit) {
        case 0:
            return 1;
        case 1:
            return 1000;
        case 2:
            return 60000;
        case 3:
            return 3600000;
        default:
            return unit;  // a unit of that many milliseconds
    }
}

std::int64_t dueTime100ns(std::int32_t amount, std::int64_t unit) {
    const double due =
        static_cast<double>(amount) * static_cast<double>(millisecondsPerUnit(unit)) * -10000.0;
    // A product beyond the 64-bit range cannot be converted; the nearest
    // representable due time stands in for it. 2^63 is exact in a double.
    constexpr double limit = 9223372036854775808.0;
    if (due >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (due <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(due));
}

void delayPumping(EventPump& pump, std::int32_t amount, std::int64_t unit) {
    pump.pumpUntilDue(dueTime100ns(amount, unit));
}

}  // namespace dm
