#include "posix/posix_port_claims.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/device_access.hpp"

namespace dm::posix {
namespace {

class LockFileClaim final : public PortClaim {
public:
    explicit LockFileClaim(int descriptor) : descriptor_(descriptor) {}
    ~LockFileClaim() override {
        if (descriptor_ >= 0) {
            ::close(descriptor_);  // releases the flock
        }
    }
    LockFileClaim(const LockFileClaim&) = delete;
    LockFileClaim& operator=(const LockFileClaim&) = delete;

private:
    int descriptor_;
};

class NoClaim final : public PortClaim {};

std::optional<std::int64_t> pidIn(int descriptor) {
    char text[32] = {};
    const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
    if (count <= 0) {
        return std::nullopt;
    }
    const long long pid = std::strtoll(text, nullptr, 10);
    return pid > 0 ? std::optional<std::int64_t>(pid) : std::nullopt;
}

// The holder writes its pid just after it has taken the lock, so a refusal
// may come before the pid is there, or while the file still names an earlier
// holder. A pid counts once two readings a moment apart agree and that
// process exists; otherwise the holder stays unnamed.
std::optional<std::int64_t> holderIn(int descriptor) {
    constexpr int attempts = 25;
    std::optional<std::int64_t> earlier = pidIn(descriptor);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ::usleep(2000);
        const std::optional<std::int64_t> now = pidIn(descriptor);
        if (now && now == earlier && (::kill(static_cast<pid_t>(*now), 0) == 0 || errno == EPERM)) {
            return now;
        }
        earlier = now;
    }
    return std::nullopt;
}

// One write of a fixed width at the start, with no truncation first, so
// that a reader never finds the file empty once a holder has written to it.
void recordHolder(int descriptor) {
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%20lld\n", static_cast<long long>(::getpid()));
    [[maybe_unused]] const ssize_t written =
        ::pwrite(descriptor, text, static_cast<std::size_t>(length), 0);
}

}  // namespace

ClaimFolder claimFolderIn(const UserFolders& user) {
    std::string problems;
    if (user.runtime) {
        ClaimFolder inRuntime =
            privateFolder(*user.runtime, "dualmaster/locks", BaseFolder::usersOwn);
        if (inRuntime.path) {
            return inRuntime;
        }
        problems = inRuntime.problem + "; ";
    }
    ClaimFolder inSystemLocks = privateFolder(
        "/run/lock", "dualmaster-" + std::to_string(::geteuid()), BaseFolder::usersOrSystems);
    if (!inSystemLocks.path) {
        inSystemLocks.problem = problems + inSystemLocks.problem;
    }
    return inSystemLocks;
}

ClaimFolder defaultClaimFolder() { return claimFolderIn(userFolders()); }

PosixPortClaims::PosixPortClaims(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)) {
    if (!folder_) {
        unavailable_ = "no private folder for port claims";
        return;
    }
    const PrivateFolder checked = privateFolder(*folder_);
    if (!checked.path) {
        unavailable_ = checked.problem;
    }
    folder_ = checked.path;
}

ClaimResult PosixPortClaims::claim(std::int32_t comNumber) {
    if (!folder_) {
        return {std::make_unique<NoClaim>(), std::nullopt};
    }
    const auto file = *folder_ / ("port-COM" + std::to_string(comNumber) + ".lock");
    const int descriptor =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return {nullptr, systemError(ChannelError::Kind::other, errno, file)};
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ChannelError busy =
            systemError(code == EWOULDBLOCK ? ChannelError::Kind::claimedByOtherProgram
                                            : ChannelError::Kind::other,
                        code, file);
        if (code == EWOULDBLOCK) {
            busy.systemText = "the port is claimed by another dualmaster program";
            busy.holderProcess = holderIn(descriptor);
        }
        ::close(descriptor);
        return {nullptr, busy};
    }
    recordHolder(descriptor);
    return {std::make_unique<LockFileClaim>(descriptor), std::nullopt};
}

}  // namespace dm::posix
