#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "serial/serial_channel.hpp"
#include "win32_api.hpp"
#include "win32_device_identity.hpp"
#include "win32_event_pump.hpp"

namespace dm::win32 {

// The PC's serial line on the Win32 communications API, without a thread of
// its own: one overlapped read at a time takes whatever the driver holds (up
// to a chunk) as soon as a byte is there, and its completion event is one of
// the pump's watched events, so the bytes are delivered on the pump's thread
// from its event processing. Close cancels the read and drops what it had
// taken but not yet delivered. Made and used on the pump's thread; ends
// before the pump.
class Win32SerialChannel final : public SerialChannel {
public:
    explicit Win32SerialChannel(Win32EventPump& pump);
    ~Win32SerialChannel() override;
    Win32SerialChannel(const Win32SerialChannel&) = delete;
    Win32SerialChannel& operator=(const Win32SerialChannel&) = delete;

    [[nodiscard]] ChannelResult open() override;
    void close() override;
    [[nodiscard]] ChannelResult send(const Text& text) override;
    [[nodiscard]] bool isOpen() const override { return port_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] std::optional<DeviceIdentity> identity() const override {
        return isOpen() ? identity_ : std::nullopt;
    }

private:
    [[nodiscard]] std::optional<ChannelError> applySettings(HANDLE port,
                                                            const std::string& device) const;
    [[nodiscard]] ChannelResult write(const Text& text);
    void startReading();
    void takeCompletedReads();

    Win32EventPump& pump_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::string device_;                      // \\.\COMn of the open port
    std::optional<DeviceIdentity> identity_;  // the device instance behind it
    HANDLE readDone_ = nullptr;
    OVERLAPPED read_{};
    bool reading_ = false;
    std::array<std::uint8_t, 1024> chunk_{};
    std::unique_ptr<Win32EventPump::Watch> readWatch_;
    std::unique_ptr<PumpTimer> readAgain_;  // after a failed read
    std::uint64_t session_ = 0;             // one more at every close
};

}  // namespace dm::win32
