/*
 * Claims a free link name for a terminal and gives it up again. create() tries the numbers in
 * rising order and returns an object that owns the first name it gets; remove(), which the
 * destructor calls too, deletes the link. Both work through the descriptor of the folder opened at
 * the start, so they stay in that folder even if its path comes to lead elsewhere.
 */
#include "port_link.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix/port_numbering.hpp"

namespace dm::instrument {
namespace {

// A link whose target is missing; relative targets lead on from the folder.
bool isDangling(const posix::OpenFolder& folder, const std::string& name) {
    struct stat status {};
    // Looks at the entry itself without following it, so a plain file or folder is not taken for a
    // dangling link.
    if (::fstatat(folder.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode)) {
        return false;
    }
    // Now follows the link. Only ENOENT counts as missing; after another error, such as a denied
    // access, the link is left alone.
    return ::fstatat(folder.descriptor(), name.c_str(), &status, 0) != 0 && errno == ENOENT;
}

// Claims `name` for `target`: fails when a live link or another file is there.
bool claim(const posix::OpenFolder& folder, const std::string& name, const std::string& target) {
    if (isDangling(folder, name)) {
        ::unlinkat(folder.descriptor(), name.c_str(), 0);
    }
    // symlinkat does not replace an existing entry, so if another process takes the name after the
    // check, this fails and create() goes on.
    return ::symlinkat(target.c_str(), folder.descriptor(), name.c_str()) == 0;
}

}  // namespace

std::optional<PortLink> PortLink::create(const std::filesystem::path& folder,
                                         const std::string& target,
                                         std::optional<std::int32_t> comNumber,
                                         std::string& error) {
    // Whoever can change the folder can send the user's values elsewhere:
    // it is opened once, checked, and the link made through its descriptor.
    posix::PrivateFolder checked = posix::privateFolder(folder);
    if (!checked.folder) {
        error = "no link in an untrusted folder: " + checked.problem;
        return std::nullopt;
    }
    // A given number makes a range of one, so no other is tried.
    const std::int32_t first = comNumber.value_or(1);
    const std::int32_t last = comNumber.value_or(9999);
    for (std::int32_t number = first; number <= last; ++number) {
        const std::string name = posix::linkNameOf(number);
        if (claim(*checked.folder, name, target)) {
            return PortLink(std::move(checked.folder), name, target, number);
        }
    }
    error = comNumber ? (folder / posix::linkNameOf(*comNumber)).string() + " is taken"
                      : "no free link name in " + folder.string();
    return std::nullopt;
}

// `path_` is built from `folder_` and `name_`, which must therefore stay declared before it.
PortLink::PortLink(posix::SharedFolder folder, std::string name, std::string target,
                   std::int32_t comNumber)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      path_(folder_->path() / name_),
      target_(std::move(target)),
      comNumber_(comNumber) {}

// The source's path is emptied explicitly because that is the mark by which its remove() does
// nothing; the link now belongs to the new object.
PortLink::PortLink(PortLink&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      path_(std::exchange(other.path_, {})),
      target_(std::move(other.target_)),
      comNumber_(other.comNumber_) {}

PortLink::~PortLink() { remove(); }

// May be called more than once, as the path is cleared at the end.
void PortLink::remove() {
    if (path_.empty() || !folder_) {
        return;
    }
    if (posix::readLinkAt(folder_->descriptor(), name_) == target_) {
        ::unlinkat(folder_->descriptor(), name_.c_str(), 0);
    }
    path_.clear();
}

}  // namespace dm::instrument
