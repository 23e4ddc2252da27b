#pragma once

#include <cstdint>
#include <functional>

#include "serial/channel_error.hpp"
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

// The PC's serial line as the link drives it. Port N is the platform's COMN:
// the device its own mapping gives that number, never a position in a list.
// - open: closes first, opens COMN exclusively with the settings (all driver
//   timeouts 1000 ms, no flow control, RTS on), discards pending input and
//   output, starts receiving. A failure says why, and leaves the port closed.
// - close: stops receiving, releases the port, drops byte events not yet
//   delivered; sends nothing; harmless when closed.
// - send: fails on a closed port (portClosed); succeeds at once for an empty
//   text; otherwise discards unread input and unsent output, writes every byte
//   and returns once written, or fails with the reason nothing more went out.
// - isOpen: whether the port is open now (it closes itself when the line is
//   lost).
// - byteReceived: called once per received byte, in arrival order, on the
//   link's thread from its event processing.
class SerialChannel {
public:
    virtual ~SerialChannel() = default;

    virtual ChannelResult open() = 0;
    virtual void close() = 0;
    virtual ChannelResult send(const Text& text) = 0;
    virtual bool isOpen() const = 0;

    SerialSettings settings;
    std::function<void(std::uint8_t)> byteReceived;
};

// The error of a send on a closed port, the same on every platform.
inline ChannelError portClosedError() {
    ChannelError error;
    error.kind = ChannelError::Kind::portClosed;
    error.systemText = "the port is not open";
    return error;
}

}  // namespace dm
