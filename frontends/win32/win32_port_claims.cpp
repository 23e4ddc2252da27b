#include "win32_port_claims.hpp"

#include <cstdio>
#include <string>

#include "serial/claim_holder.hpp"
#include "wide_text.hpp"
#include "win32_api.hpp"
#include "win32_error.hpp"

namespace dm::win32 {
namespace {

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

std::optional<std::int64_t> holderIn(HANDLE file) {
    return agreedHolder([file]() -> std::optional<std::int64_t> {
        char text[32] = {};
        DWORD count = 0;
        OVERLAPPED at{};
        if (!ReadFile(file, text, sizeof text - 1, &count, &at) || count == 0) {
            return std::nullopt;
        }
        return processIdIn(std::string_view(text, count));
    });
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
    return wideToUtf8(folder);
}

Win32PortClaims::Win32PortClaims(std::optional<std::string> folder) {
    if (folder) {
        folder_ = utf8ToWide(*folder);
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
        return {nullptr, channelErrorOf(GetLastError(), wideToUtf8(path))};
    }
    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        ChannelError refused = channelErrorOf(code, wideToUtf8(path));
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            refused.kind = ChannelError::Kind::portBusy;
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
