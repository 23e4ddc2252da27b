#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "posix/private_folder.hpp"

namespace dm::posix {

// The per-user folder of port links, or why there is none. A link "comN" in
// it makes whatever device it points to the port COMN, ahead of the family
// rule for N (pseudo-terminals such as the virtual instrument's, and devices
// of no known family, appear this way).
using PortLinkFolder = PrivateFolder;

// $XDG_RUNTIME_DIR/dualmaster/ports where there is a runtime folder, else
// ~/.cache/dualmaster/ports, made with mode 0700 where missing. Trusted only
// when it, the folders on the way and the runtime or home folder are the
// user's own and writable by the user alone: a link planted by another user
// would send the user's values to that user's device. Otherwise none, with
// the problem; never another folder in its place.
[[nodiscard]] PortLinkFolder portLinkFolderIn(const UserFolders& user);

// The link folder of this process's user (userFolders()).
[[nodiscard]] PortLinkFolder trustedPortLinkFolder();

// Where each COM number leads, given the link folder, which it reads through
// the folder's descriptor only: a swap of the path it was reached by changes
// nothing.
class PortDirectory {
public:
    // `linkFolder` none: no links, the family rule alone.
    explicit PortDirectory(SharedFolder linkFolder);
    // A folder a test or an option names, opened by the rule of privateFolder
    // (made where missing); none, or a folder not private: no links.
    explicit PortDirectory(const std::optional<std::filesystem::path>& linkFolder);

    const SharedFolder& linkFolder() const { return linkFolder_; }

    // The links whose device is present, by number, each resolved to the
    // device's own path (so that every way to a device names it the same,
    // which its lock file depends on).
    std::map<std::int32_t, std::filesystem::path> presentLinks() const;

    // The device that COMN opens: the link "comN" when there is one (also a
    // dangling one, which then fails to open rather than falling back to
    // another device), else the family rule's /dev path; none when neither
    // names a device.
    std::optional<std::filesystem::path> devicePathOf(std::int32_t comNumber) const;

    // Whether a link "comN" exists, dangling or not: it then owns N.
    bool hasLink(std::int32_t comNumber) const;

private:
    // Where the link "comN" leads, resolved to the device's own path, also
    // when nothing is there (then the open fails on that path).
    std::optional<std::filesystem::path> targetOf(std::int32_t comNumber) const;

    SharedFolder linkFolder_;
};

// The link folder to use for `folder`: none for none.
[[nodiscard]] SharedFolder openedLinkFolder(const std::optional<std::filesystem::path>& folder);

}  // namespace dm::posix
