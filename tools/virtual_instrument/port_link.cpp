/*
 * Publishes the terminal under a numbered name and takes that name away again. create checks the
 * folder, then tries names in ascending order until claim gets one, and the returned PortLink owns
 * that link. A non-empty path_ marks ownership: moving hands it over and remove clears it, so
 * later calls do nothing.
 */
#include "port_link.hpp"

#include <system_error>
#include <utility>

#include "posix/port_numbering.hpp"
#include "posix/private_folder.hpp"

namespace dm::instrument {
namespace {

bool isDangling(const std::filesystem::path& link) {
    std::error_code error;
    // is_symlink looks at the link itself while exists follows it, so both together single out a
    // link whose target is gone.
    return std::filesystem::is_symlink(link, error) && !std::filesystem::exists(link, error);
}

// Claims `link` for `target`: fails when a live link or another file is there.
bool claim(const std::filesystem::path& link, const std::string& target) {
    std::error_code error;
    if (isDangling(link)) {
        std::filesystem::remove(link, error);
    }
    // Creation fails when the name is taken, so this one call both tests the name and claims it.
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

}  // namespace

std::optional<PortLink> PortLink::create(const std::filesystem::path& folder,
                                         const std::string& target,
                                         std::optional<std::int32_t> comNumber,
                                         std::string& error) {
    // Whoever can change the folder can send the user's values elsewhere.
    if (const posix::PrivateFolder checked = posix::privateFolder(folder); !checked.path) {
        error = "no link in an untrusted folder: " + checked.problem;
        return std::nullopt;
    }
    // A given number makes a range of one, so 7 tries 7 alone; none tries 1 to 9999.
    const std::int32_t first = comNumber.value_or(1);
    const std::int32_t last = comNumber.value_or(9999);
    for (std::int32_t number = first; number <= last; ++number) {
        const auto link = folder / posix::linkNameOf(number);
        if (claim(link, target)) {
            return PortLink(link, target, number);
        }
    }
    error = comNumber ? (folder / posix::linkNameOf(*comNumber)).string() + " is taken"
                      : "no free link name in " + folder.string();
    return std::nullopt;
}

PortLink::PortLink(std::filesystem::path path, std::string target, std::int32_t comNumber)
    : path_(std::move(path)), target_(std::move(target)), comNumber_(comNumber) {}

// The exchange leaves the other object's path_ empty, so its destructor removes nothing.
PortLink::PortLink(PortLink&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      target_(std::move(other.target_)),
      comNumber_(other.comNumber_) {}

PortLink::~PortLink() { remove(); }

void PortLink::remove() {
    if (path_.empty()) {
        return;
    }
    std::error_code error;
    if (std::filesystem::read_symlink(path_, error) == target_ && !error) {
        std::filesystem::remove(path_, error);
    }
    path_.clear();
}

}  // namespace dm::instrument
