#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace dm::posix {

// A folder opened once and used through its descriptor from then on
// (openat, readlinkat, fstatat): whatever later happens to the path it was
// reached by (a link swapped, a folder renamed), the program keeps working in
// the folder it checked.
class OpenFolder {
public:
    // Takes `descriptor` (an O_PATH descriptor of the folder); `shown` is the
    // path it was reached by, for people.
    OpenFolder(int descriptor, std::filesystem::path shown);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& path() const { return shown_; }
    // A path that leads to this very folder for calls that take only a path
    // (inotify, canonical): /proc/self/fd/N.
    std::filesystem::path pinnedPath() const;

private:
    int descriptor_;
    std::filesystem::path shown_;
};

// Shared by every piece that works in the folder, on every thread.
using SharedFolder = std::shared_ptr<const OpenFolder>;

// The target of the link `name` in the folder open as `folder` (readlinkat),
// cut at PATH_MAX bytes; none with errno set when it cannot be read.
[[nodiscard]] std::optional<std::string> readLinkAt(int folder, const std::string& name);

// A folder that only its user can change, or why there is none. `problem` is
// a short sentence for a person naming the folder and what is wrong with it
// ("/run/user/1000/dualmaster/ports is writable by other users").
struct PrivateFolder {
    SharedFolder folder;  // set exactly when `path` is
    std::optional<std::filesystem::path> path;
    std::string problem;
};

// What the folder that holds a private folder must be.
enum class BaseFolder {
    // The user's own and writable by the user alone ($XDG_RUNTIME_DIR, the
    // home folder).
    usersOwn,
    // That, or root's and writable by root alone, or sticky (/tmp), where
    // other users may add entries but cannot replace the user's.
    usersOrSystems,
};

// Opens `base / below` as a private folder, one step at a time from the root
// folder, each step opened without following a link (O_NOFOLLOW):
// - every folder on the way to `base` is root's or the user's and writable by
//   nobody else unless sticky; `base` itself is as `rule` says;
// - every folder of `below` that is missing is made with mode 0700, and each
//   must then be a folder owned by the user and writable by nobody else;
// - a link on the way is followed only when it is the user's or root's (a
//   link another user planted decides nothing), and what it leads to is
//   checked by the same rule.
[[nodiscard]] PrivateFolder privateFolder(const std::filesystem::path& base,
                                          const std::filesystem::path& below, BaseFolder rule);

// A folder the user names (an option, a test's folder), opened by the same
// rule: its missing folders are made with mode 0700, it must be the user's
// own, and the folders on the way root's or the user's.
[[nodiscard]] PrivateFolder privateFolder(const std::filesystem::path& folder);

// The user's folders that private folders are made in, each only when set and
// absolute: $XDG_RUNTIME_DIR, and $HOME, else the home folder of the user's
// passwd entry. Only this reads the environment.
struct UserFolders {
    std::optional<std::filesystem::path> runtime;
    std::optional<std::filesystem::path> home;
};
UserFolders userFolders();

// The user's folders as the system gives them, whatever the environment
// says: /run/user/<uid> when it is a folder of the user's with mode 0700, and
// the home folder of the user's passwd entry.
UserFolders systemUserFolders();

}  // namespace dm::posix
