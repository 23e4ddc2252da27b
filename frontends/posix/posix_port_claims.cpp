/*
 * Grants each COM number to one program at a time through an flock on a file in the user's private
 * folder. The folder is looked up once, at the first need; claim then opens the lock file, tries
 * the lock without waiting and, when it wins, writes its process id and hands the descriptor to a
 * LockFileClaim. A loser reads that id to name the holder. Without a folder, claims succeed but
 * exclude nobody.
 */
#include "posix/posix_port_claims.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "posix/device_access.hpp"
#include "serial/claim_holder.hpp"

namespace dm::posix {
namespace {

// Owns the locked descriptor, and its lifetime is the claim's. The file itself stays: were it
// removed, a program could lock a new file of the same name while another still held the old one.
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

// Stands for a claim granted without a folder; it holds no lock, so any number of them can exist
// for one port.
class NoClaim final : public PortClaim {};

std::optional<std::int64_t> holderIn(int descriptor) {
    const auto readId = [descriptor]() -> std::optional<std::int64_t> {
        char text[32] = {};
        const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
        return count > 0 ? processIdIn(std::string_view(text, static_cast<std::size_t>(count)))
                         : std::nullopt;
    };
    const auto isRunning = [](std::int64_t pid) {
        // Signal 0 sends nothing and only tests for the process; EPERM means that it exists but
        // belongs to another user.
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    };
    return agreedHolder(readId, isRunning);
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

ClaimFolder claimFolderIn(const UserFolders& system) {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("DUALMASTER_CLAIMS"); named != nullptr && *named != '\0') {
        return privateFolder(named);
    }
    if (system.runtime) {
        return privateFolder(*system.runtime, "dualmaster/claims", BaseFolder::usersOwn);
    }
    if (system.home) {
        return privateFolder(*system.home, ".local/state/dualmaster/claims", BaseFolder::usersOwn);
    }
    return {nullptr, std::nullopt,
            "the user has neither a runtime folder nor a home folder for port claims"};
}

ClaimFolder defaultClaimFolder() { return claimFolderIn(systemUserFolders()); }

PosixPortClaims::PosixPortClaims(FolderSource source) : source_(std::move(source)) {}

PosixPortClaims::PosixPortClaims(std::optional<std::filesystem::path> folder)
    : source_([folder = std::move(folder)]() -> PrivateFolder {
          if (!folder) {
              return {nullptr, std::nullopt, "no private folder for port claims"};
          }
          return privateFolder(*folder);
      }) {}

const PrivateFolder& PosixPortClaims::folder() const {
    // A const question may be the first to need the folder, hence the mutable members. Later calls
    // return the same result, even when it was a failure.
    std::call_once(found_, [this] { folder_ = source_(); });
    return folder_;
}

std::optional<std::string> PosixPortClaims::unavailableReason() const {
    const PrivateFolder& found = folder();
    return found.folder ? std::nullopt : std::optional(found.problem);
}

ClaimResult PosixPortClaims::claim(std::int32_t comNumber) {
    const PrivateFolder& found = folder();
    if (!found.folder) {
        return {std::make_unique<NoClaim>(), std::nullopt};
    }
    const std::string name = "port-COM" + std::to_string(comNumber) + ".lock";
    const auto file = found.folder->path() / name;
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the port claimed after this claim is closed. O_NOFOLLOW refuses a link
    // in the file's place.
    const int descriptor = ::openat(found.folder->descriptor(), name.c_str(),
                                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return {nullptr, systemError(ChannelError::Kind::other, errno, file)};
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since the calls below may change errno.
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
    // Written only after the lock is won, so a refused program never overwrites the holder's id.
    recordHolder(descriptor);
    return {std::make_unique<LockFileClaim>(descriptor), std::nullopt};
}

}  // namespace dm::posix
