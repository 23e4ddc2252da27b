#include "posix/posix_port_claims.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

ChannelError errnoError(ChannelError::Kind kind, int code, const std::filesystem::path& file) {
    ChannelError error;
    error.kind = kind;
    error.code = code;
    error.systemText = std::strerror(code);
    error.device = file.string();
    return error;
}

std::optional<std::int64_t> holderIn(int descriptor) {
    char text[32] = {};
    const ssize_t count = ::pread(descriptor, text, sizeof text - 1, 0);
    if (count <= 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long pid = std::strtoll(text, &end, 10);
    return pid > 0 ? std::optional<std::int64_t>(pid) : std::nullopt;
}

void recordHolder(int descriptor) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, pid.data(), pid.size(), 0);
    }
}

// A folder that is ours alone: made if missing, else owned by us and
// writable by nobody else.
std::string privateFolderProblem(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder.string() + ": " + std::strerror(errno);
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return folder.string() + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return folder.string() + " is not a folder";
    }
    if (status.st_uid != ::getuid()) {
        return folder.string() + " belongs to another user";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return folder.string() + " is writable by other users";
    }
    return {};
}

}  // namespace

ClaimFolder defaultClaimFolder() {
    std::string problems;
    std::vector<std::filesystem::path> candidates;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        candidates.push_back(std::filesystem::path(runtime) / "dualmaster" / "locks");
    }
    candidates.push_back(std::filesystem::path("/run/lock") /
                         ("dualmaster-" + std::to_string(::getuid())));
    for (const auto& folder : candidates) {
        const std::string problem = privateFolderProblem(folder);
        if (problem.empty()) {
            return {folder, std::string()};
        }
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    return {std::nullopt, problems};
}

PosixPortClaims::PosixPortClaims(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)) {
    if (!folder_) {
        unavailable_ = "no private folder for port claims";
        return;
    }
    if (std::string problem = privateFolderProblem(*folder_); !problem.empty()) {
        unavailable_ = std::move(problem);
        folder_.reset();
    }
}

ClaimResult PosixPortClaims::claim(std::int32_t comNumber) {
    if (!folder_) {
        return {std::make_unique<NoClaim>(), std::nullopt};
    }
    const auto file = *folder_ / ("port-COM" + std::to_string(comNumber) + ".lock");
    const int descriptor =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (descriptor < 0) {
        return {nullptr, errnoError(ChannelError::Kind::other, errno, file)};
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ChannelError busy = errnoError(
            code == EWOULDBLOCK ? ChannelError::Kind::portBusy : ChannelError::Kind::other, code,
            file);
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
