#include "win32_serial_channel.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "win32_error.hpp"

namespace dm::win32 {
namespace {

constexpr DWORD driverTimeoutMs = 1000;  // of a write
constexpr DWORD readIntervalMs = 1;
// After a failed read (a vanished USB adapter fails every read at once), so
// that the channel waits for close instead of spinning.
constexpr auto readAgainAfterError = std::chrono::milliseconds(50);

// Every Windows driver is asked; which combinations it takes is its own
// (16550 ports give 1.5 stop bits only with 5 data bits).
constexpr LineCapabilities win32Line{.onePointFiveStopBits = true, .markAndSpaceParity = true};

BYTE stopBitsCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::onePointFive:
            return ONE5STOPBITS;
        case StopBits::two:
            return TWOSTOPBITS;
        default:
            return ONESTOPBIT;
    }
}

BYTE parityCode(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return ODDPARITY;
        case Parity::even:
            return EVENPARITY;
        case Parity::mark:
            return MARKPARITY;
        case Parity::space:
            return SPACEPARITY;
        default:
            return NOPARITY;
    }
}

const char* stopBitsName(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::onePointFive:
            return "1.5 stop bits";
        case StopBits::two:
            return "2 stop bits";
        default:
            return "1 stop bit";
    }
}

const char* parityName(Parity parity) {
    switch (parity) {
        case Parity::odd:
            return "odd parity";
        case Parity::even:
            return "even parity";
        case Parity::mark:
            return "mark parity";
        case Parity::space:
            return "space parity";
        default:
            return "no parity";
    }
}

std::string lineOf(const SerialSettings& settings) {
    return std::to_string(settings.baudRate) + " bit/s, " + std::to_string(settings.dataBits) +
           " data bits, " + stopBitsName(settings.stopBits) + ", " + parityName(settings.parity);
}

// Waits for an overlapped write; false if it failed or was cancelled.
bool finish(HANDLE port, OVERLAPPED& overlapped, DWORD& transferred) {
    return GetOverlappedResult(port, &overlapped, &transferred, TRUE) != FALSE;
}

}  // namespace

Win32SerialChannel::Win32SerialChannel(Win32EventPump& pump)
    : pump_(pump), readAgain_(pump.makeTimer([this] { startReading(); })) {}

Win32SerialChannel::~Win32SerialChannel() { close(); }

ChannelResult Win32SerialChannel::open() {
    close();
    const std::int32_t number = std::max<std::int32_t>(settings.portNumber, 1);
    // The device namespace form, without which COM10 and above do not open.
    const std::string path = "\\\\.\\COM" + std::to_string(number);
    if (auto refused = refusedSetting(settings, win32Line)) {
        refused->device = path;
        return *refused;
    }
    HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return channelErrorOf(GetLastError(), path);
    }
    if (auto refused = applySettings(port, path)) {
        CloseHandle(port);
        return *refused;
    }
    // Resets itself when a wait takes it, as the pump's watch asks.
    HANDLE readDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto watch =
        readDone != nullptr ? pump_.watch(readDone, [this] { takeCompletedReads(); }) : nullptr;
    if (!watch) {
        // Without the watch no byte would ever arrive: the port is of no use.
        ChannelError error = channelErrorOf(GetLastError(), path);
        if (readDone != nullptr) {
            CloseHandle(readDone);
        }
        CloseHandle(port);
        return error;
    }
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    port_ = port;
    device_ = path;
    readDone_ = readDone;
    readWatch_ = std::move(watch);
    startReading();
    identity_ = deviceIdentityOfComPort(number);
    return ChannelResult::success();
}

std::optional<ChannelError> Win32SerialChannel::applySettings(HANDLE port,
                                                              const std::string& device) const {
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(port, &line)) {
        ChannelError error = channelErrorOf(GetLastError(), device);
        error.kind = ChannelError::Kind::settingsRefused;
        return error;
    }
    line.BaudRate = static_cast<DWORD>(settings.baudRate);
    line.ByteSize = static_cast<BYTE>(settings.dataBits);
    line.StopBits = stopBitsCode(settings.stopBits);
    line.Parity = parityCode(settings.parity);
    line.fParity = settings.checkParity ? TRUE : FALSE;
    line.fBinary = TRUE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.EvtChar = 0;
    // fDtrControl stays as the driver has it.
    if (!SetCommState(port, &line)) {
        // The driver does not say which setting it refused: the text names the line.
        ChannelError error = channelErrorOf(GetLastError(), device);
        error.kind = ChannelError::Kind::settingsRefused;
        error.systemText = "the port refused " + lineOf(settings) + ": " + error.systemText;
        return error;
    }
    // A read waits for its first byte as long as it takes and ends once the
    // line has been silent for a millisecond after the last: the bytes come
    // as they arrive, and the silence that ends a reply is the link's to
    // measure, not the driver's. (Wine completes no read under the scheme of
    // an interval of MAXDWORD with a total time-out.)
    COMMTIMEOUTS timeouts{readIntervalMs, 0, 0, driverTimeoutMs, driverTimeoutMs};
    if (!SetCommTimeouts(port, &timeouts)) {
        ChannelError error = channelErrorOf(GetLastError(), device);
        error.kind = ChannelError::Kind::settingsRefused;
        return error;
    }
    return std::nullopt;
}

void Win32SerialChannel::close() {
    if (port_ == INVALID_HANDLE_VALUE) {
        return;
    }
    ++session_;
    readAgain_->stop();
    readWatch_.reset();
    if (reading_) {
        CancelIoEx(port_, &read_);
        DWORD count = 0;
        GetOverlappedResult(port_, &read_, &count, TRUE);  // the chunk is no longer written to
        reading_ = false;
    }
    CloseHandle(readDone_);
    CloseHandle(port_);
    readDone_ = nullptr;
    port_ = INVALID_HANDLE_VALUE;
}

void Win32SerialChannel::startReading() {
    if (port_ == INVALID_HANDLE_VALUE || reading_) {
        return;
    }
    read_ = OVERLAPPED{};
    read_.hEvent = readDone_;
    // Also when it completes at once, the event is set: the bytes are
    // delivered from the pump's event processing, never from open.
    if (!ReadFile(port_, chunk_.data(), static_cast<DWORD>(chunk_.size()), nullptr, &read_) &&
        GetLastError() != ERROR_IO_PENDING) {
        DWORD errors = 0;
        ClearCommError(port_, &errors, nullptr);
        readAgain_->start(readAgainAfterError);
        return;
    }
    reading_ = true;
}

void Win32SerialChannel::takeCompletedReads() {
    const std::uint64_t session = session_;
    while (reading_ && HasOverlappedIoCompleted(&read_)) {
        reading_ = false;
        DWORD count = 0;
        if (!GetOverlappedResult(port_, &read_, &count, FALSE)) {
            DWORD errors = 0;
            ClearCommError(port_, &errors, nullptr);
            readAgain_->start(readAgainAfterError);
            return;
        }
        if (count > 0 && bytesReceived) {
            bytesReceived(std::span<const std::uint8_t>(chunk_.data(), count));
            if (session != session_) {
                return;  // the receiver closed the port, or opened it again
            }
        }
        startReading();
        if (count == 0) {
            return;  // ended with nothing (cancelled by a purge): the next one is awaited
        }
    }
}

ChannelResult Win32SerialChannel::send(const Text& text) {
    if (port_ == INVALID_HANDLE_VALUE) {
        return portClosedError();
    }
    if (text.empty()) {
        return ChannelResult::success();
    }
    // Discards what the driver still buffers in both directions; bytes already posted to the
    // window thread are not affected.
    PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return write(text);
}

// Sends the whole text, in several writes if need be: if 6 of 10 bytes go out, the next round
// starts at offset 6 with 4 left. The first failure ends the loop.
ChannelResult Win32SerialChannel::write(const Text& text) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return channelErrorOf(GetLastError(), device_);
    }
    std::optional<ChannelError> failure;
    std::size_t done = 0;
    while (!failure && done < text.size()) {
        ResetEvent(overlapped.hEvent);
        DWORD count = 0;
        const auto rest = static_cast<DWORD>(text.size() - done);
        // A pending write is normal in overlapped mode; finish then waits for it and fills in the
        // count.
        if (!WriteFile(port_, text.data() + done, rest, &count, &overlapped) &&
            (GetLastError() != ERROR_IO_PENDING || !finish(port_, overlapped, count))) {
            failure = channelErrorOf(GetLastError(), device_);
        } else if (count == 0) {
            // A write that moves nothing within its timeouts will not move later.
            failure = channelErrorOf(ERROR_SEM_TIMEOUT, device_);
            failure->systemText = "the write did not finish within 1000 ms";
        }
        done += count;
    }
    CloseHandle(overlapped.hEvent);
    if (failure) {
        return *failure;
    }
    return ChannelResult::success();
}

}  // namespace dm::win32
