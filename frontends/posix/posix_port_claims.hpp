#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "posix/private_folder.hpp"
#include "serial/port_claims.hpp"

namespace dm::posix {

// Port claims as lock files, one per COM number, in a folder of the user's
// own: `<folder>/port-COM<n>.lock`, held with flock(2) for as long as the claim
// lives (the kernel lets go when the process ends, however it ends). The
// holder writes its process id into the file, so that a refused program can
// name it.
class PosixPortClaims final : public PortClaims {
public:
    // `folder` none, or not private (privateFolder): claims are granted
    // without excluding, and unavailableReason() says why.
    explicit PosixPortClaims(std::optional<std::filesystem::path> folder);

    ClaimResult claim(std::int32_t comNumber) override;
    std::optional<std::string> unavailableReason() const override { return unavailable_; }

private:
    std::optional<std::filesystem::path> folder_;
    std::optional<std::string> unavailable_;
};

// The claims' folder, or why there is none: `$XDG_RUNTIME_DIR/dualmaster/locks`
// when that is private (the rule of privateFolder, as for the port links),
// else `/run/lock/dualmaster-<uid>`, a folder of the user's own in the
// system's sticky lock folder; made with mode 0700 where missing.
using ClaimFolder = PrivateFolder;
[[nodiscard]] ClaimFolder claimFolderIn(const UserFolders& user);
[[nodiscard]] ClaimFolder defaultClaimFolder();  // in the user's folders (userFolders())

}  // namespace dm::posix
