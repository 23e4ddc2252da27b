/*
 * Finds the device behind a COM number, first by a link in the user's folder and then by the
 * device family's rule. The free functions open that folder through privateFolder, and
 * PortDirectory keeps it open and reads its links by descriptor. Without a folder there are no
 * links, and lookups go by the family rule alone.
 */
#include "posix/port_link_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "posix/port_numbering.hpp"

namespace dm::posix {

PortLinkFolder portLinkFolderIn(const UserFolders& user) {
    if (user.runtime) {
        return privateFolder(*user.runtime, "dualmaster/ports", BaseFolder::usersOwn);
    }
    if (user.home) {
        return privateFolder(*user.home, ".cache/dualmaster/ports", BaseFolder::usersOwn);
    }
    return {nullptr, std::nullopt,
            "there is neither a runtime folder nor a home folder for port links"};
}

PortLinkFolder trustedPortLinkFolder() { return portLinkFolderIn(userFolders()); }

SharedFolder openedLinkFolder(const std::optional<std::filesystem::path>& folder) {
    // The reason why a folder was refused is dropped here; the caller sees only that there is
    // none.
    return folder ? privateFolder(*folder).folder : nullptr;
}

PortDirectory::PortDirectory(SharedFolder linkFolder) : linkFolder_(std::move(linkFolder)) {}

PortDirectory::PortDirectory(const std::optional<std::filesystem::path>& linkFolder)
    : linkFolder_(openedLinkFolder(linkFolder)) {}

std::map<std::int32_t, std::filesystem::path> PortDirectory::presentLinks() const {
    std::map<std::int32_t, std::filesystem::path> links;
    if (!linkFolder_) {
        return links;
    }
    // A descriptor of its own for reading the entries: the folder's is O_PATH.
    const int listing =
        ::openat(linkFolder_->descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return links;
    }
    // On success the stream owns the descriptor and closedir closes it; on failure it must be
    // closed by hand.
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return links;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const auto number = comNumberOfLinkName(entry->d_name);
        // Skips "." and "..", foreign names, and a plain file or folder that happens to be called
        // "com7".
        if (!number || !hasLink(*number)) {
            continue;
        }
        std::error_code error;
        // Dangling links are left out here, though devicePathOf still returns where they lead.
        if (auto device = targetOf(*number); device && std::filesystem::exists(*device, error)) {
            links.emplace(*number, std::move(*device));
        }
    }
    ::closedir(entries);
    return links;
}

bool PortDirectory::hasLink(std::int32_t comNumber) const {
    struct stat status {};
    // The folder is tested first, so a directory without one answers false. The link itself is
    // examined, not its target, which is why a dangling link counts.
    return linkFolder_ &&
           ::fstatat(linkFolder_->descriptor(), linkNameOf(comNumber).c_str(), &status,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

std::optional<std::filesystem::path> PortDirectory::targetOf(std::int32_t comNumber) const {
    // Needs a link folder and doesn't check for it: both callers ask hasLink first, which is false
    // without one.
    const std::optional<std::string> read =
        readLinkAt(linkFolder_->descriptor(), linkNameOf(comNumber));
    if (!read || read->empty()) {
        return std::nullopt;
    }
    const std::string& target = *read;
    // A relative target leads on from the folder itself, not from its path.
    const std::filesystem::path leadsTo =
        target.front() == '/' ? std::filesystem::path(target) : linkFolder_->pinnedPath() / target;
    std::error_code error;
    // Resolves the part of the path that exists and keeps the rest, so a missing device still
    // yields a path. When resolving fails, the unresolved path is returned.
    auto device = std::filesystem::weakly_canonical(leadsTo, error);
    return error ? std::optional(leadsTo) : std::optional(device);
}

std::optional<std::filesystem::path> PortDirectory::devicePathOf(std::int32_t comNumber) const {
    if (hasLink(comNumber)) {
        return targetOf(comNumber);
    }
    if (auto name = deviceNameOfComNumber(comNumber)) {
        return std::filesystem::path("/dev") / *name;
    }
    return std::nullopt;
}

}  // namespace dm::posix
