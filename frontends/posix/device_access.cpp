/*
 * Turns errno values about serial devices into ChannelErrors, and inspects a device by its path
 * without opening it. accessProblemOf sorts its errno with kindOfOpenError and wraps the result
 * with systemError; deviceGroupOf stands apart and reports failure only as none.
 */
#include "posix/device_access.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dm::posix {

ChannelError systemError(ChannelError::Kind kind, int code, const std::filesystem::path& device) {
    ChannelError error;
    error.kind = kind;
    error.code = code;
    error.systemText = std::strerror(code);
    error.device = device.string();
    return error;
}

ChannelError::Kind kindOfOpenError(int code) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return ChannelError::Kind::noSuchPort;
        case EACCES:
        case EPERM:
            return ChannelError::Kind::accessDenied;
        case EBUSY:
            return ChannelError::Kind::portBusy;
        default:
            return ChannelError::Kind::other;
    }
}

std::optional<ChannelError> accessProblemOf(const std::filesystem::path& device) {
    struct stat status {};
    // access runs only when stat succeeded, so errno belongs to the call that failed. It is copied
    // at once, since building the error may change it. access judges by the real user id, not the
    // effective one.
    if (::stat(device.c_str(), &status) != 0 || ::access(device.c_str(), R_OK | W_OK) != 0) {
        const int code = errno;
        return systemError(kindOfOpenError(code), code, device);
    }
    return std::nullopt;
}

std::optional<std::string> deviceGroupOf(const std::filesystem::path& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // getgrgid's result lies in storage that a later group lookup may overwrite, hence the copy
    // into a string below.
    const group* owner = ::getgrgid(status.st_gid);
    if (owner == nullptr || owner->gr_name == nullptr) {
        return std::nullopt;
    }
    return std::string(owner->gr_name);
}

}  // namespace dm::posix
