#pragma once

#include <optional>
#include <string>

#include "win32_api.hpp"

namespace dm::win32 {

// A folder that only its user (and the system's own accounts) can change,
// held open while the program works in it: opened without following a link
// or junction, and shared for reading and writing only, so that nobody can
// rename, delete or replace it meanwhile.
class PrivateFolder {
public:
    PrivateFolder() = default;
    PrivateFolder(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    const std::wstring& path() const { return path_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::wstring path_;
};

struct [[nodiscard]] PrivateFolderResult {
    PrivateFolder folder;  // open when trusted
    std::string problem;   // otherwise why, naming the folder (UTF-8)
};

// `base` (which must exist) and below it each folder of `below` ("a\\b"),
// made where missing. Each must be a folder, not a link or junction, owned
// by the user (or the Administrators or SYSTEM), and its access list may let
// nobody else write to it: what another user could change decides which
// lock file a claim is.
PrivateFolderResult openPrivateFolder(const std::wstring& base, const std::wstring& below);

// Why a folder's security does not make it private; empty when it does.
std::string securityProblem(HANDLE folder, const std::wstring& path);

}  // namespace dm::win32
