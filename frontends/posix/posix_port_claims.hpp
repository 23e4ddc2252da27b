#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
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
    // How the claims' folder is found: run once, at the first claim or the
    // first question about it, so that a run that claims nothing makes no
    // folder.
    using FolderSource = std::function<PrivateFolder()>;

    // No folder, or one that is not private: claims are granted without
    // excluding, and unavailableReason() says why.
    explicit PosixPortClaims(FolderSource source);
    // A folder a test names, opened by the rule of privateFolder.
    explicit PosixPortClaims(std::optional<std::filesystem::path> folder);

    ClaimResult claim(std::int32_t comNumber) override;
    std::optional<std::string> unavailableReason() const override;

private:
    const PrivateFolder& folder() const;

    FolderSource source_;
    mutable std::once_flag found_;
    mutable PrivateFolder folder_;
};

// The claims' folder, or why there is none: one place for the user whatever
// the environment says, so that every program of the user's sees every
// other's claims (a shell with $XDG_RUNTIME_DIR, cron or ssh without it):
// `/run/user/<uid>/dualmaster/claims` when the system gives the user that
// runtime folder, else `~/.local/state/dualmaster/claims` in the home folder
// of the user's passwd entry; made with mode 0700 where missing, and private
// by the rule of privateFolder. Never a folder that other users can make
// first (/run/lock, /tmp). $DUALMASTER_CLAIMS names another folder instead,
// for tests and for setups that keep each station apart.
using ClaimFolder = PrivateFolder;
[[nodiscard]] ClaimFolder claimFolderIn(const UserFolders& system);
[[nodiscard]] ClaimFolder defaultClaimFolder();  // claimFolderIn(systemUserFolders())

}  // namespace dm::posix
