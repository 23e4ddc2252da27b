/*
 * Opens a folder by walking to it from the root one component at a time, checking owner and mode
 * of each folder on the descriptor just opened. The public functions split a path into components,
 * each with a step that says how strict the check is and whether a missing folder is made. Walk
 * takes them in order, puts a link's target in place of the link, and stops at the first problem.
 * The result holds either the innermost folder's open descriptor or the problem's text. Later work
 * through that descriptor stays with the checked folder even if its path is changed.
 */
#include "posix/private_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

namespace dm::posix {
namespace {

namespace fs = std::filesystem;

// A step's place in the walk, which says what the folder must be.
enum class Step {
    onTheWay,  // above the base: root's or the user's, writable by them alone or sticky
    base,      // as the caller's rule says
    below,     // made where missing; the user's own
};

struct Component {
    std::string name;
    Step step;
};

// An owned descriptor.
class Descriptor {
public:
    explicit Descriptor(int value = -1) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) {
            ::close(value_);
        }
    }
    // Leaves -1 behind, so that just one of the two objects closes the descriptor, also when the
    // vector of folders grows.
    Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // The descriptor held before goes to the other object, which closes it when it is
        // destroyed.
        std::swap(value_, other.value_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }
    int release() { return std::exchange(value_, -1); }

private:
    int value_;
};

std::string systemProblem(const fs::path& path) {
    // Reads errno, so it must be called before anything else can change it.
    return path.string() + ": " + std::strerror(errno);
}

// Why a folder with `status` is not what `step` needs; empty when it is.
std::string folderProblem(const fs::path& shown, const struct stat& status, Step step,
                          BaseFolder rule) {
    if (!S_ISDIR(status.st_mode)) {
        return shown.string() + " is not a folder";
    }
    // Root's folders pass on the way, but as the base only if the caller's rule says so, and never
    // below it.
    const bool systemsAllowed =
        step == Step::onTheWay || (step == Step::base && rule == BaseFolder::usersOrSystems);
    if (status.st_uid != ::geteuid() && !(systemsAllowed && status.st_uid == 0)) {
        return shown.string() + " belongs to another user";
    }
    const bool writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (status.st_mode & S_ISVTX) != 0;
    // A folder such as /tmp, root's with mode 1777, passes on the way because the sticky bit keeps
    // users from replacing each other's entries. As a base under usersOwn it fails. A
    // group-writable folder without that bit fails at every step.
    if (writableByOthers && !(systemsAllowed && sticky)) {
        return shown.string() + " is writable by other users";
    }
    return {};
}

// The walk from the root folder: the folders open so far, innermost last.
class Walk {
public:
    explicit Walk(BaseFolder rule) : rule_(rule) {}

    // Opens every component in turn; the problem, or empty when the
    // innermost folder is open and trusted.
    std::string run(std::deque<Component> components);
    // The innermost folder, handed over: after a run without a problem.
    SharedFolder result() {
        // Takes the descriptor out of the walk, which must not be used afterwards.
        return std::make_shared<OpenFolder>(folders_.back().release(), shown_.back());
    }

private:
    std::string openRoot();
    std::string enter(const Component& component, std::deque<Component>& rest);
    std::string recheckTop(Step step) const;
    std::string follow(const Component& link, const fs::path& shown, std::deque<Component>& rest);

    BaseFolder rule_;
    std::vector<Descriptor> folders_;
    std::vector<fs::path> shown_;
    int linksFollowed_ = 0;
};

constexpr int mostLinks = 40;  // as the kernel's own limit

std::deque<Component> componentsOf(const fs::path& relative, Step step) {
    std::deque<Component> components;
    for (const auto& part : relative) {
        // Drops the root and the empty part that a trailing slash leaves, so "/a/b/" gives "a" and
        // "b".
        if (!part.empty() && part != part.root_path()) {
            components.push_back({part.string(), step});
        }
    }
    return components;
}

std::string Walk::openRoot() {
    // Also called in mid-walk, when a link has an absolute target; the folders open so far are
    // closed then.
    folders_.clear();
    shown_.clear();
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return systemProblem("/");
    }
    folders_.emplace_back(root);
    shown_.emplace_back("/");
    return recheckTop(Step::onTheWay);
}

std::string Walk::recheckTop(Step step) const {
    struct stat status {};
    if (::fstat(folders_.back().get(), &status) != 0) {
        return systemProblem(shown_.back());
    }
    return folderProblem(shown_.back(), status, step, rule_);
}

std::string Walk::run(std::deque<Component> components) {
    if (std::string problem = openRoot(); !problem.empty()) {
        return problem;
    }
    while (!components.empty()) {
        // Copied and removed before it is entered, because a link puts its target's components at
        // the front of the same queue.
        const Component component = components.front();
        components.pop_front();
        if (std::string problem = enter(component, components); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string Walk::enter(const Component& component, std::deque<Component>& rest) {
    if (component.name == "." || component.name == "..") {
        // Going up returns to the parent already open and checked, not to whatever ".." names now.
        // At the root it stays there, as the kernel does.
        if (component.name == ".." && folders_.size() > 1) {
            folders_.pop_back();
            shown_.pop_back();
        }
        // A folder reached this way was checked when it was entered, perhaps only as one on the
        // way; a base or a folder below must meet its own stricter rule.
        return component.step == Step::onTheWay ? std::string() : recheckTop(component.step);
    }
    const int parent = folders_.back().get();
    const fs::path shown = shown_.back() / component.name;
    struct stat status {};
    if (::fstatat(parent, component.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only folders below the base are made; a missing base or one on the way ends the walk.
        if (errno != ENOENT || component.step != Step::below) {
            return systemProblem(shown);
        }
        // mkdirat, not a folder made with the default mode: private from its
        // first moment; one made meanwhile by someone else is refused below.
        if (::mkdirat(parent, component.name.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot make " + shown.string() + ": " + std::strerror(errno);
        }
    } else if (S_ISLNK(status.st_mode)) {
        // Only links of the user or of root are followed, as anyone else could point theirs
        // elsewhere at will.
        if (status.st_uid != ::geteuid() && status.st_uid != 0) {
            return shown.string() + " is a link of another user";
        }
        return follow(component, shown, rest);
    }
    // If the entry has become a link since it was examined, O_NOFOLLOW together with O_DIRECTORY
    // makes the open fail.
    Descriptor opened(
        ::openat(parent, component.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0) {
        return errno == ENOTDIR ? shown.string() + " is not a folder" : systemProblem(shown);
    }
    // Pushed before the check, which looks at the last folder; it examines the opened descriptor,
    // so a swap of the name can't alter the answer.
    folders_.push_back(std::move(opened));
    shown_.push_back(shown);
    return recheckTop(component.step);
}

// The link's target takes its place: its last component has the link's step,
// the ones before it are on the way.
std::string Walk::follow(const Component& link, const fs::path& shown,
                         std::deque<Component>& rest) {
    // Counted over the whole walk, so links that lead in a circle end at the 41st.
    if (++linksFollowed_ > mostLinks) {
        return shown.string() + ": " + std::strerror(ELOOP);
    }
    const std::optional<std::string> read = readLinkAt(folders_.back().get(), link.name);
    if (!read) {
        return systemProblem(shown);
    }
    const std::string& target = *read;
    std::deque<Component> leadsTo = componentsOf(target, Step::onTheWay);
    // A target of "/" has no components; the "." in its place carries the link's step, so that the
    // root is still checked by that step's rule.
    if (leadsTo.empty()) {
        leadsTo.push_back({".", link.step});
    } else {
        leadsTo.back().step = link.step;
    }
    // A base link to "/data/cache" puts "data" (on the way) and "cache" (base) ahead of what was
    // still to be walked.
    rest.insert(rest.begin(), leadsTo.begin(), leadsTo.end());
    // An absolute target starts again from the root. A relative one goes on from the folder that
    // holds the link, which is still the innermost since the link was never pushed.
    if (!target.empty() && target.front() == '/') {
        return openRoot();
    }
    return {};
}

PrivateFolder walked(std::deque<Component> components, BaseFolder rule) {
    Walk walk(rule);
    if (std::string problem = walk.run(std::move(components)); !problem.empty()) {
        return {nullptr, std::nullopt, std::move(problem)};
    }
    SharedFolder folder = walk.result();
    // Copied before the folder is moved into the result.
    std::optional<fs::path> shown = folder->path();
    return {std::move(folder), std::move(shown), {}};
}

}  // namespace

std::optional<std::string> readLinkAt(int folder, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0) {
        return std::nullopt;
    }
    // readlinkat writes no terminating zero, so the length it returns is what ends the text.
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// Takes over the descriptor, which the destructor closes.
OpenFolder::OpenFolder(int descriptor, std::filesystem::path shown)
    : descriptor_(descriptor), shown_(std::move(shown)) {}

OpenFolder::~OpenFolder() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::filesystem::path OpenFolder::pinnedPath() const {
    // Works only within this process and while this object keeps the descriptor open.
    return "/proc/self/fd/" + std::to_string(descriptor_);
}

PrivateFolder privateFolder(const std::filesystem::path& base, const std::filesystem::path& below,
                            BaseFolder rule) {
    if (!base.is_absolute()) {
        return {nullptr, std::nullopt, base.string() + " is not an absolute path"};
    }
    // For "/run/user/1000" and "dualmaster/ports", "run" and "user" are on the way, "1000" is the
    // base, and "dualmaster" and "ports" are below it.
    std::deque<Component> components = componentsOf(base.relative_path(), Step::onTheWay);
    if (components.empty()) {
        components.push_back({".", Step::base});
    } else {
        components.back().step = Step::base;
    }
    for (Component& component : componentsOf(below, Step::below)) {
        components.push_back(std::move(component));
    }
    return walked(std::move(components), rule);
}

PrivateFolder privateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    const fs::path target = fs::absolute(folder, error).lexically_normal();
    if (error) {
        return {nullptr, std::nullopt, folder.string() + ": " + error.message()};
    }
    // Every missing folder is made; the named one is the user's own.
    std::deque<Component> components = componentsOf(target.relative_path(), Step::onTheWay);
    fs::path reached = "/";
    for (Component& component : components) {
        reached /= component.name;
        // Looks at the entry itself, so a dangling link counts as present and isn't marked as a
        // folder to make.
        if (!fs::exists(fs::symlink_status(reached, error))) {
            component.step = Step::below;
        }
    }
    if (!components.empty()) {
        // The last one must be the user's own even when it exists already. With only "/home/u"
        // there, "/home/u/a/b" makes "a" and "b"; once all exist, only "b" is held to that rule.
        components.back().step = Step::below;
    }
    return walked(std::move(components), BaseFolder::usersOwn);
}

UserFolders userFolders() {
    UserFolders folders;
    // A relative value is ignored like an unset one. The runtime folder then stays empty, while
    // the home folder falls back to the passwd entry.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        folders.runtime = runtime;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        folders.home = home;
    } else {
        folders.home = systemUserFolders().home;
    }
    return folders;
}

UserFolders systemUserFolders() {
    UserFolders folders;
    const fs::path runtime = "/run/user/" + std::to_string(::geteuid());
    struct stat status {};
    // lstat refuses a link in the folder's place, and the mode must be exactly 0700, with no
    // special bits.
    if (::lstat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == ::geteuid() && (status.st_mode & 07777U) == 0700U) {
        folders.runtime = runtime;
    }
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        // The path copies the text, since a later passwd lookup may overwrite the entry.
        folders.home = entry->pw_dir;
    }
    return folders;
}

}  // namespace dm::posix
