#pragma once

#include <optional>
#include <string>

#include "serial/serial_channel.hpp"

namespace dm::web {

// A port granted to the page through Web Serial, opened, written and closed
// by the page's main thread on the engine's behalf. Web Serial has one or two
// stop bits, no, odd or even parity and 7 or 8 data bits; anything else is
// refused before the page is asked.
class WebSerialChannel final : public SerialChannel {
public:
    [[nodiscard]] ChannelResult open() override;
    void close() override;
    [[nodiscard]] ChannelResult send(const Text& text) override;
    [[nodiscard]] bool isOpen() const override { return open_; }

    // Whether an open is waiting for the page's answer.
    [[nodiscard]] bool opening() const { return opening_; }

    // The page's side.
    void openAnswered(std::int32_t kind, std::string text);
    void received(std::span<const std::uint8_t> bytes);
    void lineLost(std::string text);

private:
    bool open_ = false;
    bool opening_ = false;
    std::optional<ChannelError> answer_;
    std::optional<ChannelError> lost_;
};

}  // namespace dm::web
