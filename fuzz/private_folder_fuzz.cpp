// The trust rule of private folders over trees of folders and links, with
// their owners and modes, built by the input in a private temporary folder.
// Property: a folder is trusted only when it is a folder of the user's own
// that nobody else may write to, every folder from the temporary root to it
// is one too, no link on the way belongs to another user, and it is the very
// folder the path names.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "posix/private_folder.hpp"

namespace {

namespace fs = std::filesystem;
using dm::fuzz::require;

constexpr std::size_t mostSteps = 6;

struct Other {
    uid_t uid = 0;
    gid_t gid = 0;
    bool present = false;
};

Other otherUser() {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0) {
        return {};
    }
    return {nobody->pw_uid, nobody->pw_gid, true};
}

bool isOwn(uid_t owner) { return owner == ::geteuid(); }

// The path resolved by lstat and readlink alone, as the tree stands: the
// folder it names and whether a link of another user was followed on the way.
struct Resolved {
    fs::path folder;
    bool foreignLink = false;
    bool ok = false;
};

Resolved resolve(const fs::path& path) {
    Resolved resolved;
    std::vector<std::string> rest;
    for (const auto& part : path.relative_path()) {
        rest.push_back(part.string());
    }
    fs::path at = "/";
    int links = 0;
    std::size_t next = 0;
    while (next < rest.size()) {
        const std::string name = rest[next++];
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            at = at.parent_path();
            continue;
        }
        const fs::path step = at / name;
        struct stat status {};
        if (::lstat(step.c_str(), &status) != 0) {
            return resolved;
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > 40) {
                return resolved;
            }
            resolved.foreignLink =
                resolved.foreignLink || !(isOwn(status.st_uid) || status.st_uid == 0);
            char target[PATH_MAX];
            const ssize_t length = ::readlink(step.c_str(), target, sizeof target);
            if (length <= 0) {
                return resolved;
            }
            const fs::path leadsTo(std::string(target, static_cast<std::size_t>(length)));
            std::vector<std::string> expanded;
            for (const auto& part : leadsTo.relative_path()) {
                expanded.push_back(part.string());
            }
            expanded.insert(expanded.end(), rest.begin() + static_cast<long>(next), rest.end());
            rest = std::move(expanded);
            next = 0;
            if (leadsTo.is_absolute()) {
                at = "/";
            }
            continue;
        }
        at = step;
    }
    resolved.folder = at;
    resolved.ok = true;
    return resolved;
}

bool privateAndOwn(const fs::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           isOwn(status.st_uid) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Root's or the user's, and writable by nobody else unless sticky.
bool changedOnlyByItsOwner(const fs::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (isOwn(status.st_uid) || status.st_uid == 0) &&
           ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

// Builds step after step below `root`: each a folder or a link to an earlier
// step (by absolute path, or "." for a link to its own folder), with its mode
// and owner from the input.
std::vector<fs::path> buildTree(const fs::path& root, const std::uint8_t* data, std::size_t size,
                                const Other& other) {
    std::vector<fs::path> steps;
    fs::path at = root;
    for (std::size_t i = 0; i + 3 <= size && steps.size() < mostSteps; i += 3) {
        const std::uint8_t kind = data[i];
        const std::uint8_t mode = data[i + 1];
        const std::uint8_t owner = data[i + 2];
        const fs::path step = at / ("s" + std::to_string(steps.size()));
        std::error_code error;
        if (kind % 3 == 0 || steps.empty()) {
            fs::create_directory(step, error);
            mode_t bits = 0700;
            bits |= (mode & 1) ? S_IWGRP | S_IXGRP : 0;
            bits |= (mode & 2) ? S_IWOTH | S_IXOTH : 0;
            bits |= (mode & 4) ? S_ISVTX : 0;
            bits |= (mode & 8) ? S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH : 0;
            ::chmod(step.c_str(), bits);
        } else if (kind % 3 == 1) {
            fs::create_directory_symlink(steps[mode % steps.size()], step, error);
        } else {
            fs::create_directory_symlink(".", step, error);
        }
        if (other.present && (owner & 1) != 0) {
            [[maybe_unused]] const int given = ::lchown(step.c_str(), other.uid, other.gid);
        }
        steps.push_back(step);
        at = step;
    }
    return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Other other = otherUser();
    if (size < 2) {
        return 0;
    }
    std::string made = (fs::temp_directory_path() / "dm-fuzz-XXXXXX").string();
    if (::mkdtemp(made.data()) == nullptr) {
        return 0;
    }
    const fs::path root = made;
    const std::size_t baseSteps = data[0] % mostSteps + 1;
    const auto rule =
        data[1] % 2 == 0 ? dm::posix::BaseFolder::usersOwn : dm::posix::BaseFolder::usersOrSystems;
    const std::vector<fs::path> steps = buildTree(root, data + 2, size - 2, other);
    if (!steps.empty()) {
        const fs::path base = steps[std::min(baseSteps, steps.size()) - 1];
        const fs::path below = "made/ports";
        const dm::posix::PrivateFolder result = dm::posix::privateFolder(base, below, rule);
        require(static_cast<bool>(result.folder) == result.problem.empty(),
                "a folder exactly when there is no problem");
        if (result.folder) {
            std::error_code error;
            const fs::path opened = fs::canonical(result.folder->pinnedPath(), error);
            const Resolved named = resolve(base / below);
            require(!error && named.ok, "the folder trusted exists as its path names it");
            require(!named.foreignLink, "no link of another user on the way");
            require(opened == named.folder, "the folder opened is the one the path names");
            require(privateAndOwn(opened) && privateAndOwn(opened.parent_path()),
                    "the folders made are the user's own, written by nobody else");
            const Resolved baseNamed = resolve(base);
            require(baseNamed.ok && baseNamed.folder == opened.parent_path().parent_path(),
                    "the base is the folder its path names");
            require(rule == dm::posix::BaseFolder::usersOwn
                        ? privateAndOwn(baseNamed.folder)
                        : changedOnlyByItsOwner(baseNamed.folder),
                    "the base is as its rule says");
            for (fs::path step = baseNamed.folder.parent_path(); step.has_relative_path();
                 step = step.parent_path()) {
                require(changedOnlyByItsOwner(step),
                        "every folder on the way is the user's or root's, or sticky");
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
