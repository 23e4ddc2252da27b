#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dm {

// Why the serial line could not be used, as the platform reported it. The
// kind is what programs decide on; the code and the system's own text are
// carried up to where a person reads them.
struct ChannelError {
    enum class Kind {
        noSuchPort,             // the port's device does not exist (unplugged, misnamed)
        accessDenied,           // the user may not open the device
        portBusy,               // another program has the port open
        claimedByOtherProgram,  // another dualmaster program holds the port's claim
        settingsRefused,        // the device took none of the line settings
        lineFailed,             // a read or write failed on an open line (hung up, I/O error)
        writeTimedOut,          // the bytes did not leave within the driver's write time-out
        portClosed,             // a send on a port that is not open
        deviceChanged,          // the device behind the port is not the session's any more
                                // (unplugged, or another one in its place): nothing was sent
        other,
    };

    Kind kind = Kind::other;
    std::int64_t code = 0;   // errno or GetLastError(); 0 when the platform gave none
    std::string systemText;  // the platform's own words, UTF-8; may be empty
    std::string device;      // what was opened: a device path, or \\.\COMn
    // For portBusy: the process that holds the port, where the platform tells.
    std::optional<std::int64_t> holderProcess;
};

// The outcome of opening or sending: success, or the error. Tested as a bool
// where only success matters.
class [[nodiscard]] ChannelResult {
public:
    ChannelResult() = default;                                       // success
    ChannelResult(ChannelError error) : error_(std::move(error)) {}  // NOLINT: a failure converts

    static ChannelResult success() { return {}; }

    explicit operator bool() const { return !error_; }
    bool succeeded() const { return !error_; }
    // Only for a failure.
    const ChannelError& error() const { return *error_; }

private:
    std::optional<ChannelError> error_;
};

}  // namespace dm
