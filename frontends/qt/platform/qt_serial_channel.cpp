#include "platform/qt_serial_channel.hpp"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace dm {
namespace {

constexpr int writeTimeoutMilliseconds = 1000;

std::optional<QSerialPort::StopBits> stopBitsOf(std::int32_t code) {
    switch (code) {
        case 1:
            return QSerialPort::OneStop;
        case 2:
            return QSerialPort::OneAndHalfStop;
        case 3:
            return QSerialPort::TwoStop;
        default:
            return std::nullopt;
    }
}

std::optional<QSerialPort::Parity> parityOf(std::int32_t code) {
    switch (code) {
        case 0:
            return QSerialPort::NoParity;
        case 1:
            return QSerialPort::OddParity;
        case 2:
            return QSerialPort::EvenParity;
        case 3:
            return QSerialPort::MarkParity;
        case 4:
            return QSerialPort::SpaceParity;
        default:
            return std::nullopt;
    }
}

}  // namespace

QtSerialChannel::QtSerialChannel(std::optional<std::filesystem::path> linkFolder)
    : ports_(std::move(linkFolder)) {
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { deliverReceivedBytes(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtSerialChannel::~QtSerialChannel() { close(); }

ChannelResult QtSerialChannel::open() {
    close();
    const std::int32_t number = std::max(settings.portNumber, 1);
    const auto device = ports_.devicePathOf(number);
    if (!device) {
        ChannelError missing;
        missing.kind = ChannelError::Kind::noSuchPort;
        missing.systemText = "no device is COM" + std::to_string(number);
        return missing;
    }
    port_.setPortName(QString::fromStdString(device->string()));
    // QSerialPort opens exclusively: a lock file, then TIOCEXCL.
    if (!port_.open(QIODevice::ReadWrite)) {
        ChannelError error = lastError(ChannelError::Kind::other);
        close();
        return error;
    }
    if (!applyLineSettings()) {
        ChannelError error = lastError(ChannelError::Kind::settingsRefused);
        error.kind = ChannelError::Kind::settingsRefused;
        close();
        return error;
    }
    // RTS on where the line has it; a pseudo-terminal has no modem lines and
    // refuses with UnsupportedOperationError, which does not matter here.
    port_.setRequestToSend(true);
    port_.clearError();
    port_.clear(QSerialPort::AllDirections);
    ++openGeneration_;
    return ChannelResult::success();
}

ChannelError QtSerialChannel::lastError(ChannelError::Kind fallback) const {
    ChannelError error;
    switch (port_.error()) {
        case QSerialPort::DeviceNotFoundError:
            error.kind = ChannelError::Kind::noSuchPort;
            break;
        case QSerialPort::PermissionError:
            error.kind = ChannelError::Kind::accessDenied;
            break;
        case QSerialPort::OpenError:
            error.kind = ChannelError::Kind::portBusy;
            break;
        case QSerialPort::WriteError:
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
            error.kind = ChannelError::Kind::lineFailed;
            break;
        case QSerialPort::TimeoutError:
            error.kind = ChannelError::Kind::writeTimedOut;
            break;
        default:
            error.kind = fallback;
            break;
    }
    error.code = static_cast<std::int64_t>(port_.error());
    error.systemText = port_.errorString().toStdString();
    error.device = port_.portName().toStdString();
    return error;
}

bool QtSerialChannel::applyLineSettings() {
    const auto stopBits = stopBitsOf(settings.stopBits);
    const auto parity = parityOf(settings.parity);
    if (!stopBits || !parity || settings.dataBits < 5 || settings.dataBits > 8) {
        return false;
    }
    return port_.setBaudRate(settings.baudRate) &&
           port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
           port_.setStopBits(*stopBits) && port_.setParity(*parity) &&
           port_.setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialChannel::close() {
    ++openGeneration_;
    closeQueued_ = false;
    takenBeforeSend_.clear();
    if (port_.isOpen()) {
        // Also drops what Qt has read but not yet handed over.
        port_.close();
    }
}

ChannelResult QtSerialChannel::send(const Text& text) {
    if (!port_.isOpen()) {
        return portClosedError();
    }
    if (text.empty()) {
        return ChannelResult::success();
    }
    // clear() empties Qt's own read buffer too; what is in it has already
    // left the driver, so it is kept for delivery rather than discarded.
    takenBeforeSend_.append(port_.readAll());
    port_.clear(QSerialPort::AllDirections);
    ChannelResult written = writeWithinDeadline(text);
    if (port_.isOpen() && (port_.bytesAvailable() > 0 || !takenBeforeSend_.isEmpty())) {
        // Qt raises readyRead again only for bytes still to come.
        queueDelivery();
    }
    return written;
}

ChannelResult QtSerialChannel::writeWithinDeadline(const Text& text) {
    port_.clearError();
    const auto size = static_cast<qint64>(text.size());
    if (port_.write(text.data(), size) != size) {
        return lastError(ChannelError::Kind::lineFailed);
    }
    // On Unix waitForBytesWritten also reads, and raises readyRead from inside
    // this call; received bytes belong to the window thread's event
    // processing, so they wait in Qt's buffer until the write has finished.
    sending_ = true;
    const QDeadlineTimer deadline(writeTimeoutMilliseconds);
    while (port_.isOpen() && port_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    sending_ = false;
    const QSerialPort::SerialPortError error = port_.error();
    const bool failed = error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
    if (!port_.isOpen() || failed || port_.bytesToWrite() > 0) {
        ChannelError error = failed ? lastError(ChannelError::Kind::lineFailed) : ChannelError{};
        if (!failed) {
            error.kind =
                port_.isOpen() ? ChannelError::Kind::writeTimedOut : ChannelError::Kind::lineFailed;
            error.systemText = port_.isOpen() ? "the write did not finish within 1000 ms"
                                              : "the line was lost during the write";
            error.device = port_.portName().toStdString();
        }
        // What did not go out in time is dropped, as a driver's write
        // time-out drops it, rather than trickling out after the failure.
        if (port_.isOpen()) {
            port_.clear(QSerialPort::Output);
        }
        return error;
    }
    return ChannelResult::success();
}

void QtSerialChannel::queueDelivery() {
    const std::uint64_t generation = openGeneration_;
    QMetaObject::invokeMethod(
        &port_,
        [this, generation] {
            if (generation == openGeneration_) {
                deliverReceivedBytes();
            }
        },
        Qt::QueuedConnection);
}

void QtSerialChannel::deliverReceivedBytes() {
    if (sending_) {
        return;
    }
    const std::uint64_t generation = openGeneration_;
    const QByteArray bytes = std::exchange(takenBeforeSend_, {}) + port_.readAll();
    for (const char byte : bytes) {
        // A handler may close the port: the rest of the batch is then dropped
        // like any other byte not yet delivered.
        if (generation != openGeneration_) {
            return;
        }
        if (byteReceived) {
            byteReceived(static_cast<std::uint8_t>(byte));
        }
    }
}

void QtSerialChannel::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) {
        return;
    }
    // The other end is gone (a pseudo-terminal's master closed, a USB adapter
    // pulled out): Qt 6.4 keeps reporting the error in a tight loop while the
    // port stays open. Close it, but not from inside Qt's own notifier.
    if (closeQueued_ || !port_.isOpen()) {
        return;
    }
    closeQueued_ = true;
    const std::uint64_t generation = openGeneration_;
    QMetaObject::invokeMethod(
        &port_,
        [this, generation] {
            if (generation == openGeneration_) {
                close();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace dm
