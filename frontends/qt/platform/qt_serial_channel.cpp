#include "platform/qt_serial_channel.hpp"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/qt_lock_file.hpp"
#include "posix/device_access.hpp"
#include "posix/device_identity.hpp"

namespace dm {
namespace {

constexpr int writeTimeoutMilliseconds = 1000;

// Qt sets mark and space parity on Linux (CMSPAR); 1.5 stop bits only on
// Windows.
constexpr LineCapabilities qtLine{.onePointFiveStopBits = false, .markAndSpaceParity = true};

QSerialPort::StopBits stopBitsOf(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::onePointFive:
            return QSerialPort::OneAndHalfStop;
        case StopBits::two:
            return QSerialPort::TwoStop;
        default:
            return QSerialPort::OneStop;
    }
}

QSerialPort::Parity parityOf(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return QSerialPort::OddParity;
        case Parity::even:
            return QSerialPort::EvenParity;
        case Parity::mark:
            return QSerialPort::MarkParity;
        case Parity::space:
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

}  // namespace

QtSerialChannel::QtSerialChannel(posix::SharedFolder linkFolder) : ports_(std::move(linkFolder)) {
    QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { deliverReceivedBytes(); });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtSerialChannel::~QtSerialChannel() { close(); }

ChannelResult QtSerialChannel::open() {
    close();
    const std::int32_t number = std::max(settings.portNumber, 1);
    const auto device = ports_.devicePathOf(number);
    device_.clear();
    if (!device) {
        ChannelError missing;
        missing.kind = ChannelError::Kind::noSuchPort;
        missing.systemText = "no device is COM" + std::to_string(number);
        return missing;
    }
    device_ = *device;
    // What stat and access can tell is known without touching the device.
    if (auto blocked = posix::accessProblemOf(device_)) {
        return *blocked;
    }
    port_.setPortName(QString::fromStdString(device_.string()));
    // QSerialPort opens exclusively: a lock file, then TIOCEXCL.
    if (!port_.open(QIODevice::ReadWrite)) {
        ChannelError error = openFailure();
        close();
        return error;
    }
    if (auto refused = applyLineSettings()) {
        close();
        return *refused;
    }
    // RTS on where the line has it; a pseudo-terminal has no modem lines and
    // refuses with UnsupportedOperationError, which does not matter here.
    port_.setRequestToSend(true);
    port_.clearError();
    port_.clear(QSerialPort::AllDirections);
    // From the descriptor: the path may already lead to another device.
    identity_ = posix::deviceIdentityOf(port_.handle());
    ++openGeneration_;
    return ChannelResult::success();
}

std::optional<DeviceIdentity> QtSerialChannel::identity() const {
    return port_.isOpen() ? identity_ : std::nullopt;
}

// stat and access passed just before the open, so each class of Qt's error
// leaves one cause.
ChannelError QtSerialChannel::openFailure() const {
    switch (port_.error()) {
        case QSerialPort::PermissionError:
            // Not EACCES, which access ruled out: the port in use.
            return busyFailure();
        case QSerialPort::DeviceNotFoundError:
            // The node was there a moment ago: gone since (ENOENT), or a node
            // with no device behind it (ENODEV).
            return posix::accessProblemOf(device_).value_or(
                posix::systemError(ChannelError::Kind::noSuchPort, ENODEV, device_));
        default:
            return qtError(ChannelError::Kind::other);
    }
}

// Qt refuses with a permission error both when its lock file is held and when
// the device refuses a second open (TIOCEXCL: EBUSY). It takes the lock file
// first and removes its own when the open fails, so a lock file still there
// is another's.
ChannelError QtSerialChannel::busyFailure() const {
    const std::optional<QtLockFile> lock = qtLockFileOf(device_);
    if (!lock) {
        return qtError(ChannelError::Kind::other);  // Qt found no folder for its lock file
    }
    if (!lock->present) {
        return posix::systemError(ChannelError::Kind::portBusy, EBUSY, device_);
    }
    ChannelError busy;
    busy.kind = ChannelError::Kind::portBusy;
    busy.systemText = "the lock file " + lock->path.string() + " is held by " +
                      (lock->holder ? "process " + std::to_string(*lock->holder)
                                    : std::string("another program"));
    busy.device = device_.string();
    busy.holderProcess = lock->holder;
    return busy;
}

// Qt keeps the class of a failed write, not its errno: a write of no bytes
// asks the line again and sends nothing (a hung-up line answers EIO).
ChannelError QtSerialChannel::lineFailure() const {
    ChannelError error = qtError(ChannelError::Kind::lineFailed);
    const char nothing = 0;
    if (port_.handle() >= 0 && ::write(port_.handle(), &nothing, 0) < 0) {
        const int code = errno;
        error.code = code;
        error.systemText = std::strerror(code);
    }
    return error;
}

ChannelError QtSerialChannel::qtError(ChannelError::Kind kind) const {
    ChannelError error;
    error.kind = kind;
    error.systemText = port_.errorString().toStdString();
    error.device = device_.string();
    return error;
}

std::optional<ChannelError> QtSerialChannel::applyLineSettings() {
    if (auto refused = refusedSetting(settings, qtLine)) {
        refused->device = device_.string();
        return refused;
    }
    const bool applied = port_.setBaudRate(settings.baudRate) &&
                         port_.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits)) &&
                         port_.setStopBits(stopBitsOf(settings.stopBits)) &&
                         port_.setParity(parityOf(settings.parity)) &&
                         port_.setFlowControl(QSerialPort::NoFlowControl);
    if (applied) {
        return std::nullopt;
    }
    return qtError(ChannelError::Kind::settingsRefused);
}

void QtSerialChannel::close() {
    ++openGeneration_;
    closeQueued_ = false;
    takenBeforeSend_.clear();
    identity_.reset();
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
        return lineFailure();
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
        ChannelError error = failed ? lineFailure() : ChannelError{};
        if (!failed) {
            error.kind =
                port_.isOpen() ? ChannelError::Kind::writeTimedOut : ChannelError::Kind::lineFailed;
            error.systemText = port_.isOpen() ? "the write did not finish within 1000 ms"
                                              : "the line was lost during the write";
            error.device = device_.string();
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
    const QByteArray bytes = std::exchange(takenBeforeSend_, {}) + port_.readAll();
    if (!bytes.isEmpty() && bytesReceived) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the line's bytes as they
        // came
        bytesReceived({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                       static_cast<std::size_t>(bytes.size())});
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
