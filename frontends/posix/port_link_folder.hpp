#pragma once

#include <filesystem>
#include <map>
#include <optional>

namespace dm::posix {

// The per-user folder of port links: $XDG_RUNTIME_DIR/dualmaster/ports, or
// ~/.cache/dualmaster/ports when there is no runtime folder. A link "comN" in
// it makes whatever device it points to the port COMN, ahead of the family
// rule for N (pseudo-terminals such as the virtual instrument's, and devices
// of no known family, appear this way). Only this lookup reads the
// environment.
std::filesystem::path defaultPortLinkFolder();

// Where each COM number leads, given the link folder.
class PortDirectory {
public:
    explicit PortDirectory(std::filesystem::path linkFolder);

    const std::filesystem::path& linkFolder() const { return linkFolder_; }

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
    std::filesystem::path linkFolder_;
};

}  // namespace dm::posix
