#include "win32_port_claims.hpp"

#include <cstdio>
#include <string>

#include "win32_api.hpp"
#include "win32_error.hpp"

namespace dm::win32 {
namespace {

std::wstring wideOf(const std::string& utf8) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Of(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

// The lock covers one byte far beyond the file's text, so that the holder's
// process id at the start stays readable to those it refuses.
constexpr DWORD lockOffsetHigh = 0x7fffffff;

class LockFileClaim final : public PortClaim {
public:
    explicit LockFileClaim(HANDLE file) : file_(file) {}
    ~LockFileClaim() override { CloseHandle(file_); }  // releases the lock
    LockFileClaim(const LockFileClaim&) = delete;
    LockFileClaim& operator=(const LockFileClaim&) = delete;

private:
    HANDLE file_;
};

class NoClaim final : public PortClaim {};

std::optional<std::int64_t> pidIn(HANDLE file) {
    char text[32] = {};
    DWORD count = 0;
    OVERLAPPED at{};
    if (!ReadFile(file, text, sizeof text - 1, &count, &at) || count == 0) {
        return std::nullopt;
    }
    const long long pid = std::strtoll(text, nullptr, 10);
    return pid > 0 ? std::optional<std::int64_t>(pid) : std::nullopt;
}

// The holder writes its process id just after it has taken the lock, so a
// refusal may come before the id is there, or while the file still names an
// earlier holder: an id counts once two readings a moment apart agree.
std::optional<std::int64_t> holderIn(HANDLE file) {
    constexpr int attempts = 25;
    std::optional<std::int64_t> earlier = pidIn(file);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Sleep(2);
        const std::optional<std::int64_t> now = pidIn(file);
        if (now && now == earlier) {
            return now;
        }
        earlier = now;
    }
    return std::nullopt;
}

// One write of a fixed width at the start, with no truncation first, so
// that a reader never finds the file empty once a holder has written to it.
void recordHolder(HANDLE file) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%20lu\r\n", GetCurrentProcessId());
    DWORD written = 0;
    OVERLAPPED at{};
    WriteFile(file, text, static_cast<DWORD>(length), &written, &at);
}

}  // namespace

std::optional<std::string> defaultClaimFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::nullopt;
    }
    std::wstring folder(buffer, length);
    for (const wchar_t* part : {L"\\dualmaster", L"\\claims"}) {
        folder += part;
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
    }
    return utf8Of(folder);
}

Win32PortClaims::Win32PortClaims(std::optional<std::string> folder) {
    if (folder) {
        folder_ = wideOf(*folder);
    } else {
        unavailable_ = "no folder for port claims in %LOCALAPPDATA%";
    }
}

ClaimResult Win32PortClaims::claim(std::int32_t comNumber) {
    if (!folder_) {
        return {std::make_unique<NoClaim>(), std::nullopt};
    }
    // Not "COMn.lock": a reserved device name stays one with any extension.
    const std::wstring path = *folder_ + L"\\port-COM" + std::to_wstring(comNumber) + L".lock";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {nullptr, channelErrorOf(GetLastError(), utf8Of(path))};
    }
    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        ChannelError refused = channelErrorOf(code, utf8Of(path));
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            refused.kind = ChannelError::Kind::claimedByOtherProgram;
            refused.systemText = "the port is claimed by another dualmaster program";
            refused.holderProcess = holderIn(file);
        }
        CloseHandle(file);
        return {nullptr, refused};
    }
    recordHolder(file);
    return {std::make_unique<LockFileClaim>(file), std::nullopt};
}

}  // namespace dm::win32
