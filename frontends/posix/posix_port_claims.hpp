#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "serial/port_claims.hpp"

namespace dm::posix {

// Port claims as lock files, one per COM number, in a folder of the user's
// own: `<folder>/port-COM<n>.lock`, held with flock(2) for as long as the claim
// lives (the kernel lets go when the process ends, however it ends). The
// holder writes its process id into the file, so that a refused program can
// name it.
class PosixPortClaims final : public PortClaims {
public:
    // `folder` none: no usable folder, claims are granted without excluding.
    explicit PosixPortClaims(std::optional<std::filesystem::path> folder);

    ClaimResult claim(std::int32_t comNumber) override;
    std::optional<std::string> unavailableReason() const override { return unavailable_; }

private:
    std::optional<std::filesystem::path> folder_;
    std::optional<std::string> unavailable_;
};

// The claims' folder: `$XDG_RUNTIME_DIR/dualmaster/locks` when the runtime
// folder is the user's own, else `/run/lock/dualmaster-<uid>`; created with
// mode 0700. None (with the reason) when neither is the user's own and private.
struct ClaimFolder {
    std::optional<std::filesystem::path> path;
    std::string problem;
};
ClaimFolder defaultClaimFolder();

}  // namespace dm::posix
