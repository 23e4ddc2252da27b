#include "posix/port_link_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "posix/port_numbering.hpp"

namespace dm::posix {
namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

}  // namespace

std::filesystem::path defaultPortLinkFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        return std::filesystem::path(runtime) / "dualmaster" / "ports";
    }
    return homeFolder() / ".cache" / "dualmaster" / "ports";
}

PortDirectory::PortDirectory(std::filesystem::path linkFolder)
    : linkFolder_(std::move(linkFolder)) {}

std::map<std::int32_t, std::filesystem::path> PortDirectory::presentLinks() const {
    std::map<std::int32_t, std::filesystem::path> links;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(linkFolder_, error)) {
        const auto number = comNumberOfLinkName(entry.path().filename().string());
        std::error_code resolveError;
        if (!number || !entry.is_symlink(resolveError)) {
            continue;
        }
        auto device = std::filesystem::canonical(entry.path(), resolveError);
        if (!resolveError) {
            links.emplace(*number, std::move(device));
        }
    }
    return links;
}

bool PortDirectory::hasLink(std::int32_t comNumber) const {
    std::error_code error;
    return std::filesystem::is_symlink(linkFolder_ / linkNameOf(comNumber), error);
}

std::optional<std::filesystem::path> PortDirectory::devicePathOf(std::int32_t comNumber) const {
    const auto link = linkFolder_ / linkNameOf(comNumber);
    std::error_code error;
    if (std::filesystem::is_symlink(link, error)) {
        auto device = std::filesystem::canonical(link, error);
        return error ? link : device;
    }
    if (auto name = deviceNameOfComNumber(comNumber)) {
        return std::filesystem::path("/dev") / *name;
    }
    return std::nullopt;
}

}  // namespace dm::posix
