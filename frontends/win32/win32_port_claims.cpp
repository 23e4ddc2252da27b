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
    LockFileClaim(HANDLE file, std::wstring path, Win32PortClaims& claims)
        : file_(file), path_(std::move(path)), claims_(claims) {}
    ~LockFileClaim() override {
        CloseHandle(file_);  // releases the lock
        claims_.released(path_);
    }
    LockFileClaim(const LockFileClaim&) = delete;
    LockFileClaim& operator=(const LockFileClaim&) = delete;

private:
    HANDLE file_;
    std::wstring path_;
    Win32PortClaims& claims_;
};

// Opens (or makes) the lock file; another program removing it at that
// moment holds it without sharing for an instant: tried again.
HANDLE openLockFile(const std::wstring& path) {
    constexpr int attempts = 50;
    for (int attempt = 0;; ++attempt) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            attempt + 1 == attempts) {
            return file;
        }
        Sleep(2);
    }
}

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

std::optional<std::wstring> localAppData() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    if (length < 3 || length >= MAX_PATH || buffer[1] != L':' || buffer[2] != L'\\') {
        return std::nullopt;
    }
    return std::wstring(buffer, length);
}

Win32PortClaims::Win32PortClaims(std::optional<std::wstring> base, std::wstring below)
    : base_(std::move(base)), below_(std::move(below)) {
    if (!base_) {
        problem_ = "no folder for port claims: %LOCALAPPDATA% is not set";
    }
}

Win32PortClaims::~Win32PortClaims() {
    const std::lock_guard held(lock_);
    removeFolderIfUnused();
}

bool Win32PortClaims::openFolder() const {
    if (folder_.isOpen()) {
        return true;
    }
    if (!base_) {
        return false;
    }
    PrivateFolderResult opened = openPrivateFolder(*base_, below_);
    if (!opened.folder.isOpen()) {
        problem_ = std::move(opened.problem);
        return false;
    }
    problem_.reset();
    folder_ = std::move(opened.folder);
    return true;
}

void Win32PortClaims::removeFolderIfUnused() const {
    if (held_ > 0 || !folder_.isOpen()) {
        return;
    }
    std::wstring path = folder_.path();
    folder_ = PrivateFolder();
    // Deepest first; a folder another program still uses is not empty.
    for (std::wstring rest = below_; !rest.empty();) {
        if (!RemoveDirectoryW(path.c_str())) {
            return;
        }
        const std::size_t cut = rest.rfind(L'\\');
        rest = cut == std::wstring::npos ? std::wstring() : rest.substr(0, cut);
        path = path.substr(0, path.rfind(L'\\'));
    }
}

std::optional<std::string> Win32PortClaims::unavailableReason() const {
    const std::lock_guard held(lock_);
    if (!openFolder()) {
        return problem_;
    }
    return std::nullopt;
}

void Win32PortClaims::released(const std::wstring& file) {
    const std::lock_guard held(lock_);
    // Removed only when nobody has it open: a program that holds the lock
    // keeps its file, and one that is trying meanwhile opens it again.
    const HANDLE alone = CreateFileW(file.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (alone != INVALID_HANDLE_VALUE) {
        CloseHandle(alone);
    }
    --held_;
    removeFolderIfUnused();
}

ClaimResult Win32PortClaims::claim(std::int32_t comNumber) {
    const std::lock_guard held(lock_);
    if (!openFolder()) {
        return {std::make_unique<NoClaim>(), std::nullopt};
    }
    // Not "COMn.lock": a reserved device name stays one with any extension.
    const std::wstring path =
        folder_.path() + L"\\port-COM" + std::to_wstring(comNumber) + L".lock";
    HANDLE file = openLockFile(path);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        removeFolderIfUnused();
        return {nullptr, channelErrorOf(code, wideToUtf8(path))};
    }
    OVERLAPPED at{};
    at.OffsetHigh = lockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        ChannelError refused = channelErrorOf(code, wideToUtf8(path));
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            refused.kind = ChannelError::Kind::claimedByOtherProgram;
            refused.systemText = "the port is claimed by another dualmaster program";
            refused.holderProcess = holderIn(file);
        }
        CloseHandle(file);
        removeFolderIfUnused();
        return {nullptr, refused};
    }
    recordHolder(file);
    ++held_;
    return {std::make_unique<LockFileClaim>(file, path, *this), std::nullopt};
}

}  // namespace dm::win32
