#pragma once

#include <QSerialPort>
#include <cstdint>
#include <filesystem>

#include "posix/port_link_folder.hpp"
#include "serial/serial_channel.hpp"

namespace dm {

// The serial line on QSerialPort. Port N is the device that the POSIX port
// numbering (link folder first, then the device family rule) numbers N, so
// the channel opens what the port list shows. Create and use it on the window
// thread: its received bytes are delivered there, from that thread's event
// processing.
class QtSerialChannel final : public SerialChannel {
public:
    // `linkFolder` none: no links (no trusted folder), the family rule alone.
    explicit QtSerialChannel(
        std::optional<std::filesystem::path> linkFolder = posix::trustedPortLinkFolder().path);
    ~QtSerialChannel() override;
    QtSerialChannel(const QtSerialChannel&) = delete;
    QtSerialChannel& operator=(const QtSerialChannel&) = delete;

    ChannelResult open() override;
    void close() override;
    ChannelResult send(const Text& text) override;
    bool isOpen() const override { return port_.isOpen(); }

private:
    bool applyLineSettings();
    // Writes the whole text within the driver's write time-out; a failure
    // when the write failed or did not finish in time.
    ChannelResult writeWithinDeadline(const Text& text);
    // The port's last error as the link reports it.
    ChannelError lastError(ChannelError::Kind fallback) const;
    void deliverReceivedBytes();
    void queueDelivery();
    void onError(QSerialPort::SerialPortError error);

    posix::PortDirectory ports_;
    QSerialPort port_;
    // Counts opens, so that work queued for one opening of the port never
    // touches a later one.
    std::uint64_t openGeneration_ = 0;
    bool closeQueued_ = false;
    bool sending_ = false;  // received bytes stay in Qt's buffer meanwhile
    // Bytes Qt had already read when a send cleared the port's buffers: they
    // came before the send and are still delivered, ahead of later ones.
    QByteArray takenBeforeSend_;
};

}  // namespace dm
