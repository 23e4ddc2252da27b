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
        posix::SharedFolder linkFolder = posix::trustedPortLinkFolder().folder);
    // A link folder a test names (posix::openedLinkFolder).
    explicit QtSerialChannel(const std::optional<std::filesystem::path>& linkFolder)
        : QtSerialChannel(posix::openedLinkFolder(linkFolder)) {}
    ~QtSerialChannel() override;
    QtSerialChannel(const QtSerialChannel&) = delete;
    QtSerialChannel& operator=(const QtSerialChannel&) = delete;

    ChannelResult open() override;
    void close() override;
    ChannelResult send(const Text& text) override;
    bool isOpen() const override { return port_.isOpen(); }
    std::optional<DeviceIdentity> identity() const override;

private:
    // None when the line took every setting.
    std::optional<ChannelError> applyLineSettings();
    // Writes the whole text within the driver's write time-out; a failure
    // when the write failed or did not finish in time.
    ChannelResult writeWithinDeadline(const Text& text);
    // Why Qt could not open the device, with the system's code where the
    // cause tells it (Qt keeps only a class of error).
    ChannelError openFailure() const;
    ChannelError busyFailure() const;
    // Why a write failed on the open line, with the line's errno.
    ChannelError lineFailure() const;
    // The port's last error in Qt's words, without a system code.
    ChannelError qtError(ChannelError::Kind kind) const;
    void deliverReceivedBytes();
    void queueDelivery();
    void onError(QSerialPort::SerialPortError error);

    posix::PortDirectory ports_;
    QSerialPort port_;
    std::filesystem::path device_;            // what the last open opened, or tried to
    std::optional<DeviceIdentity> identity_;  // what the open descriptor reached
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
