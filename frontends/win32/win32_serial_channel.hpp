#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// The PC's serial line on the Win32 communications API. A receiver thread
// reads the port byte by byte (overlapped, so that close can stop it at once)
// and posts every byte to the window thread through the event pump. Each open
// starts a new session; a byte posted by an earlier session is dropped when
// it comes to be delivered, which is how close drops undelivered bytes.
class Win32SerialChannel final : public SerialChannel {
public:
    explicit Win32SerialChannel(EventPump& windowThread);
    ~Win32SerialChannel() override;
    Win32SerialChannel(const Win32SerialChannel&) = delete;
    Win32SerialChannel& operator=(const Win32SerialChannel&) = delete;

    ChannelResult open() override;
    void close() override;
    ChannelResult send(const Text& text) override;
    bool isOpen() const override { return port_ != INVALID_HANDLE_VALUE; }

private:
    bool applySettings(HANDLE port) const;
    ChannelResult write(const Text& text);
    void receive(HANDLE port, HANDLE stop, HANDLE readDone, std::uint64_t session);
    void deliver(std::uint8_t byte, std::uint64_t session);

    EventPump& windowThread_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::string device_;  // \\.\COMn of the open port
    HANDLE stopReceiving_ = nullptr;
    HANDLE readDone_ = nullptr;  // the receiver's overlapped reads signal it
    std::thread receiver_;
    // Shared with the posted deliveries, which may outlive the channel.
    std::shared_ptr<std::atomic<std::uint64_t>> liveSession_;
};

}  // namespace dm::win32
