#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace dm::posix {

// A folder that only its user can change, or why there is none. `problem` is
// a short sentence for a person naming the folder and what is wrong with it
// ("/run/user/1000/dualmaster/ports is writable by other users").
struct PrivateFolder {
    std::optional<std::filesystem::path> path;
    std::string problem;
};

// What the folder that holds a private folder must be.
enum class BaseFolder {
    // The user's own and writable by the user alone ($XDG_RUNTIME_DIR, the
    // home folder).
    usersOwn,
    // That, or root's and writable by root alone, or sticky (/run/lock,
    // /tmp), where other users may add entries but cannot replace the user's.
    usersOrSystems,
};

// Makes `base / below` a private folder: every folder of `below` that is
// missing is made with mode 0700, and each must then be a folder owned by the
// user and writable by nobody else; `base` must exist and be as `rule` says.
// A link on the way is followed: where it leads is what must be private.
[[nodiscard]] PrivateFolder privateFolder(const std::filesystem::path& base,
                                          const std::filesystem::path& below, BaseFolder rule);

// A folder the user names (an option, a test's folder), made private the same
// way below its nearest existing parent, which must be the user's or the
// system's (usersOrSystems).
[[nodiscard]] PrivateFolder privateFolder(const std::filesystem::path& folder);

// The user's folders that private folders are made in, each only when set and
// absolute: $XDG_RUNTIME_DIR, and $HOME, else the home folder of the user's
// passwd entry. Only this reads the environment.
struct UserFolders {
    std::optional<std::filesystem::path> runtime;
    std::optional<std::filesystem::path> home;
};
UserFolders userFolders();

}  // namespace dm::posix
