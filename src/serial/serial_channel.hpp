#pragma once

#include <cstdint>
#include <functional>

#include "support/text.hpp"

namespace dm {

// Line settings; they take effect at the next open.
struct SerialSettings {
    std::int32_t portNumber = 1;  // N opens COMN; below 1 counts as 1
    std::int32_t baudRate = 9600;
    std::int32_t dataBits = 8;
    std::int32_t stopBits = 1;  // 1 one, 2 one and a half, 3 two
    std::int32_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    bool checkParity = true;
};

// The PC's serial line as the logic drives it.
// - open: closes first, opens COMN exclusively with the settings (all driver
//   timeouts 1000 ms, no flow control, RTS on), discards pending input and
//   output, starts receiving. false: the port cannot be used (and is closed).
// - close: stops receiving, releases the port, drops byte events not yet
//   delivered; sends nothing; harmless when closed.
// - send: false on a closed port; true for an empty text; otherwise discards
//   unread input and unsent output, writes every byte and returns once written.
// - byteReceived: called once per received byte, in arrival order, on the
//   window thread from its event processing.
class SerialChannel {
public:
    virtual ~SerialChannel() = default;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool send(const Text& text) = 0;

    SerialSettings settings;
    std::function<void(std::uint8_t)> byteReceived;
};

}  // namespace dm
