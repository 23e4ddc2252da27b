#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "posix/port_link_folder.hpp"
#include "serial/port_enumerator.hpp"

namespace dm {

// The present serial ports of a POSIX system, named for the core: the
// devices that Qt lists, each numbered by its device family, and the present
// links of the per-user link folder, which take precedence for their numbers.
// Ordered by COM number.
class PosixPortEnumerator final : public PortEnumerator {
public:
    // `linkFolder` none: no links (no trusted folder).
    explicit PosixPortEnumerator(
        posix::SharedFolder linkFolder = posix::trustedPortLinkFolder().folder);
    // A link folder a test names (posix::openedLinkFolder).
    explicit PosixPortEnumerator(const std::optional<std::filesystem::path>& linkFolder)
        : PosixPortEnumerator(posix::openedLinkFolder(linkFolder)) {}

    // "<description> (COMn)" in GBK, one per port.
    std::vector<Text> presentFriendlyNames() override;

    // The device that COMN leads to, for showing it to the user (UTF-8).
    std::optional<std::string> devicePathOf(std::int32_t comNumber) const;

private:
    posix::PortDirectory ports_;
};

}  // namespace dm
