#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "serial/channel_error.hpp"
#include "serial/device_identity.hpp"
#include "support/text.hpp"

namespace dm {

enum class Parity : std::uint8_t { none, odd, even, mark, space };
enum class StopBits : std::uint8_t { one, onePointFive, two };

// Line settings; they take effect at the next open.
struct SerialSettings {
    std::int32_t portNumber =
        1;  // N opens COMN; below 1 counts as 1. Set by the link only (usePort).
    std::int32_t baudRate = 9600;
    std::int32_t dataBits = 8;
    StopBits stopBits = StopBits::one;
    Parity parity = Parity::none;
    bool checkParity = true;
};

// The PC's serial line as the link drives it. Port N is the platform's COMN:
// the device its own mapping gives that number, never a position in a list.
// - open: closes first, opens COMN exclusively with the settings (all driver
//   timeouts 1000 ms, no flow control, RTS on), discards pending input and
//   output, starts receiving. A failure says why, and leaves the port closed.
//   A setting the platform cannot apply (1.5 stop bits where there are none,
//   mark or space parity where unsupported, data bits outside 5..8) fails as
//   settingsRefused with a text naming it, the same on every channel.
// - close: stops receiving, releases the port, drops byte events not yet
//   delivered; sends nothing; harmless when closed.
// - send: fails on a closed port (portClosed); succeeds at once for an empty
//   text; otherwise discards unread input and unsent output, writes every byte
//   and returns once written, or fails with the reason nothing more went out.
// - isOpen: whether the port is open now (it closes itself when the line is
//   lost).
// - bytesReceived: the bytes received since the last delivery, in arrival
//   order, on the pump's thread from its event processing. A channel may
//   deliver any number at once (a chunk of an overlapped read, Qt's readAll()).
// - identity: the device the open port reached, taken from what was opened
//   (never from the name again, which may lead elsewhere by now); none when
//   the port is closed or the platform cannot tell devices apart.
class SerialChannel {
public:
    virtual ~SerialChannel() = default;

    [[nodiscard]] virtual ChannelResult open() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual ChannelResult send(const Text& text) = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    [[nodiscard]] virtual std::optional<DeviceIdentity> identity() const { return std::nullopt; }

    SerialSettings settings;
    std::function<void(std::span<const std::uint8_t>)> bytesReceived;
};

// What a platform's line can be set to beyond what every line can (one or two
// stop bits, no, odd or even parity, 5 to 8 data bits), and the fewest data
// bits it takes where that is more than 5.
struct LineCapabilities {
    bool onePointFiveStopBits = false;
    bool markAndSpaceParity = false;
    std::int32_t fewestDataBits = 5;
};

// The first setting a channel cannot apply, as the settingsRefused error that
// its open gives, naming it; none when the line can take them all. Every
// channel refuses through this, so that a setting fails the same everywhere.
[[nodiscard]] std::optional<ChannelError> refusedSetting(const SerialSettings& settings,
                                                         LineCapabilities line);

// The error of a send on a closed port, the same on every platform.
inline ChannelError portClosedError() {
    ChannelError error;
    error.kind = ChannelError::Kind::portClosed;
    error.systemText = "the port is not open";
    return error;
}

}  // namespace dm
