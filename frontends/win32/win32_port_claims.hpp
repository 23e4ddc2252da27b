#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "serial/port_claims.hpp"
#include "win32_private_folder.hpp"

namespace dm::win32 {

// Port claims as lock files, one per COM number, in the user's local
// application data (`%LOCALAPPDATA%\dualmaster\claims\port-COM<n>.lock`), each
// held with LockFileEx for as long as the claim lives; the system lets go
// when the process ends, however it ends. The holder's process id is written
// into the file, so that a refused program can name it.
//
// The folder is made at the first claim (a run that claims nothing, such as
// --version, makes none), checked to be the user's own and writable by
// nobody else, and held open while the program uses it. Once the program
// holds no claim it removes its lock files and, when no other program's are
// left, the folder: a run from a USB stick leaves nothing on the PC.
class Win32PortClaims final : public PortClaims {
public:
    // `base` (%LOCALAPPDATA%) none: claims are granted without excluding.
    explicit Win32PortClaims(std::optional<std::wstring> base,
                             std::wstring below = L"dualmaster\\claims");
    ~Win32PortClaims() override;
    Win32PortClaims(const Win32PortClaims&) = delete;
    Win32PortClaims& operator=(const Win32PortClaims&) = delete;

    ClaimResult claim(std::int32_t comNumber) override;
    std::optional<std::string> unavailableReason() const override;

    // A claim let go: its file is removed unless another program has it
    // open, and the folder too once this program holds no claim.
    void released(const std::wstring& file);

private:
    // Opens the folder unless it is; false, with problem_ set, when it
    // cannot be trusted. Called with lock_ held.
    bool openFolder() const;
    // Closes the folder and removes it and its parents in `below` while they
    // are empty. Called with lock_ held.
    void removeFolderIfUnused() const;

    std::optional<std::wstring> base_;
    std::wstring below_;
    mutable std::mutex lock_;
    mutable PrivateFolder folder_;
    mutable std::optional<std::string> problem_;
    int held_ = 0;
};

// %LOCALAPPDATA%, where it is set and absolute.
std::optional<std::wstring> localAppData();

}  // namespace dm::win32
