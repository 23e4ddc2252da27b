/*
 * Picks the user's folder of port links and answers from it which device a COM number leads to.
 * PortDirectory keeps only the folder's path and reads the file system on each call, so links may
 * come and go while it lives. A link is asked for first, the family numbering only when there is
 * none.
 */
#include "posix/port_link_folder.hpp"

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
    return {std::nullopt, "there is neither a runtime folder nor a home folder for port links"};
}

PortLinkFolder trustedPortLinkFolder() { return portLinkFolderIn(userFolders()); }

PortDirectory::PortDirectory(std::optional<std::filesystem::path> linkFolder)
    : linkFolder_(std::move(linkFolder)) {}

std::map<std::int32_t, std::filesystem::path> PortDirectory::presentLinks() const {
    std::map<std::int32_t, std::filesystem::path> links;
    if (!linkFolder_) {
        return links;
    }
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop, hence no links,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(*linkFolder_, error)) {
        const auto number = comNumberOfLinkName(entry.path().filename().string());
        std::error_code resolveError;
        if (!number || !entry.is_symlink(resolveError)) {
            continue;
        }
        // canonical needs the target to exist, so a dangling link is dropped here although hasLink
        // still counts it.
        auto device = std::filesystem::canonical(entry.path(), resolveError);
        if (!resolveError) {
            links.emplace(*number, std::move(device));
        }
    }
    return links;
}

bool PortDirectory::hasLink(std::int32_t comNumber) const {
    std::error_code error;
    // is_symlink looks at the link itself, not at its target, which is why a dangling one counts.
    return linkFolder_ && std::filesystem::is_symlink(*linkFolder_ / linkNameOf(comNumber), error);
}

std::optional<std::filesystem::path> PortDirectory::devicePathOf(std::int32_t comNumber) const {
    if (hasLink(comNumber)) {
        const auto link = *linkFolder_ / linkNameOf(comNumber);
        std::error_code error;
        auto device = std::filesystem::canonical(link, error);
        return error ? link : device;
    }
    if (auto name = deviceNameOfComNumber(comNumber)) {
        return std::filesystem::path("/dev") / *name;
    }
    return std::nullopt;
}

}  // namespace dm::posix
