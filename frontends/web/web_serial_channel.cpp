#include "web_serial_channel.hpp"

#include <string>

#include "json_string.hpp"
#include "page_link.hpp"
#include "support/unicode_forms.hpp"

namespace dm::web {

namespace {

constexpr LineCapabilities webLine{.fewestDataBits = 7};

std::string device(std::int32_t port) { return "web serial port " + std::to_string(port); }

const char* parityName(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return "odd";
        case Parity::even:
            return "even";
        default:
            return "none";
    }
}

}  // namespace

ChannelResult WebSerialChannel::open() {
    if (open_) {
        return ChannelResult::success();
    }
    if (auto refused = refusedSetting(settings, webLine)) {
        refused->device = device(settings.portNumber);
        return *refused;
    }
    opening_ = true;
    answer_.reset();
    tellPage(R"({"op":"open","port":)" + std::to_string(settings.portNumber) +
             ",\"baudRate\":" + std::to_string(settings.baudRate) +
             ",\"dataBits\":" + std::to_string(settings.dataBits) +
             ",\"stopBits\":" + (settings.stopBits == StopBits::two ? "2" : "1") +
             ",\"parity\":\"" + parityName(settings.parity) + "\"}");
    while (opening_) {
        waitForPage(-1);
    }
    // A click meanwhile waits: a native open dispatches nothing either.
    if (answer_) {
        answer_->device = device(settings.portNumber);
        return *answer_;
    }
    open_ = true;
    lost_.reset();
    return ChannelResult::success();
}

void WebSerialChannel::openAnswered(std::int32_t kind, std::string text) {
    opening_ = false;
    if (kind != 0) {
        answer_ = ChannelError{.kind = static_cast<ChannelError::Kind>(kind - 1),
                               .systemText = std::move(text)};
    }
}

void WebSerialChannel::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    tellPage(R"({"op":"close","port":)" + std::to_string(settings.portNumber) + "}");
}

ChannelResult WebSerialChannel::send(const Text& text) {
    if (!open_) {
        if (lost_) {
            return *lost_;
        }
        return ChannelError{.kind = ChannelError::Kind::portClosed,
                            .device = device(settings.portNumber)};
    }
    // Bytes travel as Latin-1 code points, one per byte: JSON carries them
    // exactly.
    std::string latin1;
    latin1.reserve(text.size() * 2);
    for (const char c : text) {
        unicode::appendUtf8(latin1, static_cast<unsigned char>(c));
    }
    tellPage(R"({"op":"write","port":)" + std::to_string(settings.portNumber) +
             ",\"bytes\":" + jsonString(latin1) + "}");
    return ChannelResult::success();
}

void WebSerialChannel::received(std::span<const std::uint8_t> bytes) {
    if (open_ && bytesReceived) {
        bytesReceived(bytes);
    }
}

void WebSerialChannel::lineLost(std::string text) {
    if (!open_) {
        return;
    }
    open_ = false;
    lost_ = ChannelError{.kind = ChannelError::Kind::lineFailed,
                         .systemText = std::move(text),
                         .device = device(settings.portNumber)};
}

}  // namespace dm::web
