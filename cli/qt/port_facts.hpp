#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dm::cli::posix {

// The per-user port link folder the program may use, or why it is ignored.
struct LinkFolderChoice {
    std::optional<std::filesystem::path> path;
    std::string problem;  // empty while the folder is used
};
[[nodiscard]] LinkFolderChoice portLinkFolder();

// The group a device belongs to, by name: the group whose members may open
// it. `device` is a path, or a name under /dev as Qt gives it. None when the
// device cannot be looked at.
[[nodiscard]] std::optional<std::string> deviceGroupOf(const std::string& device);

}  // namespace dm::cli::posix
