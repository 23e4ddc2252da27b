#pragma once

#include <vector>

#include "support/text.hpp"

namespace dm {

// The PC's present serial ports, as the platform names them: each port's
// friendly name (GBK), which ends with its port in parentheses, such as
// "USB-SERIAL CH340 (COM3)". Enumeration order is kept.
class PortEnumerator {
public:
    virtual ~PortEnumerator() = default;
    virtual std::vector<Text> presentFriendlyNames() = 0;
};

}  // namespace dm
