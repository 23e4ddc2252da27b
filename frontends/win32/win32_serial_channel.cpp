/*
 * Drives a COM port with overlapped I/O: writes block the caller, while a receiver thread reads
 * one byte at a time and posts each to the window thread, where byteReceived is called. open makes
 * the handles and starts the thread; close stops the thread before it releases them. A session
 * number shared with the posted calls lets bytes from a closed session be recognised and dropped.
 */
#include "win32_serial_channel.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "win32_error.hpp"

namespace dm::win32 {
namespace {

constexpr DWORD driverTimeoutMs = 1000;
// Pause after a read error (a vanished USB adapter fails every read at once),
// so that the receiver waits for close instead of spinning.
constexpr DWORD readErrorPauseMs = 50;

// The setting is a choice, not a count: 2 means one and a half stop bits and 3 means two. Any
// other value gives one.
BYTE stopBitsCode(std::int32_t stopBits) {
    switch (stopBits) {
        case 2:
            return ONE5STOPBITS;
        case 3:
            return TWOSTOPBITS;
        default:
            return ONESTOPBIT;
    }
}

// The setting uses the Windows numbering, 0 (none) to 4 (space); a value outside it, such as 5,
// means no parity.
BYTE parityCode(std::int32_t parity) {
    return parity >= NOPARITY && parity <= SPACEPARITY ? static_cast<BYTE>(parity) : NOPARITY;
}

void closeIfMade(HANDLE handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
    }
}

// Waits for an overlapped operation; false if it failed or was cancelled.
bool finish(HANDLE port, OVERLAPPED& overlapped, DWORD& transferred) {
    return GetOverlappedResult(port, &overlapped, &transferred, TRUE) != FALSE;
}

}  // namespace

Win32SerialChannel::Win32SerialChannel(EventPump& windowThread)
    : windowThread_(windowThread), liveSession_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

// Posted calls share ownership of the counter, so they can still compare sessions after the
// channel is gone, and touch the channel only on a match.
Win32SerialChannel::~Win32SerialChannel() {
    close();
    ++*liveSession_;
}

ChannelResult Win32SerialChannel::open() {
    // The old receiver must be joined first: assigning a new thread over a joinable one would end
    // the program.
    close();
    const std::int32_t number = std::max<std::int32_t>(settings.portNumber, 1);
    // The device namespace form, without which COM10 and above do not open.
    const std::string path = "\\\\.\\COM" + std::to_string(number);
    // Share mode 0 makes the open exclusive. Overlapped mode lets a write proceed while the
    // receiver's read is pending.
    HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return channelErrorOf(GetLastError(), path);
    }
    // Everything the receiver needs is made here, so that open gives false
    // rather than a port on which no byte would ever arrive.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE readDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const auto release = [&] {
        closeIfMade(readDone);
        closeIfMade(stop);
        CloseHandle(port);
    };
    if (stop == nullptr || readDone == nullptr) {
        ChannelError error = channelErrorOf(GetLastError(), path);
        release();
        return error;
    }
    if (!applySettings(port)) {
        // The error is taken before release, whose CloseHandle calls may change the last error.
        ChannelError error = channelErrorOf(GetLastError(), path);
        error.kind = ChannelError::Kind::settingsRefused;
        release();
        return error;
    }
    PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    const std::uint64_t session = liveSession_->load();
    try {
        // The thread gets its handles and session as arguments because it may run before the
        // members below are set.
        receiver_ = std::thread(
            [this, port, stop, readDone, session] { receive(port, stop, readDone, session); });
    } catch (const std::system_error& failure) {
        release();  // no thread to read: the port is of no use
        ChannelError error;
        error.systemText = failure.what();
        error.device = path;
        return error;
    }
    port_ = port;
    device_ = path;
    stopReceiving_ = stop;
    readDone_ = readDone;
    return ChannelResult::success();
}

bool Win32SerialChannel::applySettings(HANDLE port) const {
    // Starts from the driver's current state, so that fields not set here keep their values.
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(port, &line)) {
        return false;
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
        return false;
    }
    // The read limit is 1000 ms per byte plus 1000 ms, so the receiver's one-byte read ends after
    // 2000 ms of silence.
    COMMTIMEOUTS timeouts{driverTimeoutMs, driverTimeoutMs, driverTimeoutMs, driverTimeoutMs,
                          driverTimeoutMs};
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

void Win32SerialChannel::close() {
    if (port_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // The order matters: the event wakes the receiver, the join waits until it has left the
    // handles alone, and only then are they closed.
    SetEvent(stopReceiving_);
    if (receiver_.joinable()) {
        receiver_.join();
    }
    CloseHandle(readDone_);
    CloseHandle(stopReceiving_);
    CloseHandle(port_);
    readDone_ = nullptr;
    stopReceiving_ = nullptr;
    port_ = INVALID_HANDLE_VALUE;
    // The first session is 0; after this it is 1, so a queued byte marked 0 no longer matches,
    // even if the port is open again.
    ++*liveSession_;  // bytes of this session still queued are dropped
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

void Win32SerialChannel::receive(HANDLE port, HANDLE stop, HANDLE readDone, std::uint64_t session) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = readDone;
    const HANDLE waits[] = {stop, overlapped.hEvent};
    // Checked before each read, so that a steady run of reads completing at once cannot keep the
    // thread from stopping.
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        ResetEvent(overlapped.hEvent);
        std::uint8_t byte = 0;
        DWORD count = 0;
        bool read = ReadFile(port, &byte, 1, &count, &overlapped) != FALSE;
        if (!read && GetLastError() == ERROR_IO_PENDING) {
            // The stop event comes first in the array, so it wins when both are signalled.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
                CancelIoEx(port, &overlapped);
                // Cancelling only asks for the end. The driver may still write to byte and
                // overlapped, which live on this stack, until this wait returns.
                finish(port, overlapped, count);
                break;
            }
            read = finish(port, overlapped, count);
        }
        if (!read) {
            DWORD errors = 0;
            ClearCommError(port, &errors, nullptr);
            // Waiting on the stop event instead of sleeping lets close cut the pause short.
            WaitForSingleObject(stop, readErrorPauseMs);
        } else if (count == 1) {
            deliver(byte, session);
        }
        // count 0: the driver's read timeout passed in silence; read again.
    }
}

void Win32SerialChannel::deliver(std::uint8_t byte, std::uint64_t session) {
    windowThread_.post([this, live = liveSession_, session, byte] {
        // The session is compared first, so that byteReceived is not read from a channel that has
        // been closed or destroyed.
        if (live->load() == session && byteReceived) {
            byteReceived(byte);
        }
    });
}

}  // namespace dm::win32
