#include "port_facts.hpp"

#include <grp.h>
#include <sys/stat.h>

#include <vector>

#include "platform/port_link_folder.hpp"

namespace dm::cli::posix {

LinkFolderChoice portLinkFolder() {
    // Every folder the platform names is used as it stands today.
    return {dm::posix::defaultPortLinkFolder(), std::string()};
}

std::optional<std::string> deviceGroupOf(const std::string& device) {
    if (device.empty()) {
        return std::nullopt;
    }
    // Qt names a device by its name under /dev ("ttyUSB0", "pts/3").
    const std::string path = device.front() == '/' ? device : "/dev/" + device;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->gr_name == nullptr) {
        return std::nullopt;
    }
    return std::string(found->gr_name);
}

}  // namespace dm::cli::posix
