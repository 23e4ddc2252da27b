#include "serial/serial_channel.hpp"

#include <string>

namespace dm {

namespace {
ChannelError refusal(const std::string& what) {
    ChannelError error;
    error.kind = ChannelError::Kind::settingsRefused;
    error.systemText = "the line cannot be set to " + what;
    return error;
}
}  // namespace

std::optional<ChannelError> refusedSetting(const SerialSettings& settings, LineCapabilities line) {
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        return refusal(std::to_string(settings.dataBits) + " data bits");
    }
    switch (settings.stopBits) {
        case StopBits::one:
        case StopBits::two:
            break;
        case StopBits::onePointFive:
            if (!line.onePointFiveStopBits) {
                return refusal("1.5 stop bits");
            }
            break;
        default:
            return refusal("stop bits of code " +
                           std::to_string(static_cast<int>(settings.stopBits)));
    }
    switch (settings.parity) {
        case Parity::none:
        case Parity::odd:
        case Parity::even:
            break;
        case Parity::mark:
        case Parity::space:
            if (!line.markAndSpaceParity) {
                return refusal(settings.parity == Parity::mark ? "mark parity" : "space parity");
            }
            break;
        default:
            return refusal("parity of code " + std::to_string(static_cast<int>(settings.parity)));
    }
    // Last, so that a refused stop bit or parity is named before a count of
    // data bits that only this line refuses.
    if (settings.dataBits < line.fewestDataBits) {
        return refusal(std::to_string(settings.dataBits) + " data bits");
    }
    return std::nullopt;
}

}  // namespace dm
