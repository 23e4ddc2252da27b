#pragma once

#include <optional>
#include <string>

#include "serial/port_claims.hpp"

namespace dm::win32 {

// Port claims as lock files, one per COM number, in the user's local
// application data (`%LOCALAPPDATA%\dualmaster\claims\port-COM<n>.lock`), each
// held with LockFileEx for as long as the claim lives; the system lets go
// when the process ends, however it ends. The holder's process id is written
// into the file, so that a refused program can name it.
class Win32PortClaims final : public PortClaims {
public:
    // `folder` (UTF-8) none: claims are granted without excluding.
    explicit Win32PortClaims(std::optional<std::string> folder);

    ClaimResult claim(std::int32_t comNumber) override;
    std::optional<std::string> unavailableReason() const override { return unavailable_; }

private:
    std::optional<std::wstring> folder_;
    std::optional<std::string> unavailable_;
};

// `%LOCALAPPDATA%\dualmaster\claims`, created; none when it cannot be.
std::optional<std::string> defaultClaimFolder();

}  // namespace dm::win32
