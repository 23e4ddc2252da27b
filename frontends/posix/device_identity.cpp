#include "posix/device_identity.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>
#include <system_error>

namespace dm::posix {

namespace {

namespace fs = std::filesystem;

std::string firstLineOf(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB device above a tty's device in the sysfs tree: the first folder
// up that has the USB descriptor files. Its serial number, where it has one,
// tells two adapters of one make apart wherever they are plugged in.
std::string usbDescriptionAbove(const fs::path& device) {
    for (fs::path folder = device; folder.has_relative_path(); folder = folder.parent_path()) {
        std::error_code error;
        if (!fs::exists(folder / "idVendor", error)) {
            continue;
        }
        std::string description =
            " usb " + firstLineOf(folder / "idVendor") + ":" + firstLineOf(folder / "idProduct");
        if (const std::string serial = firstLineOf(folder / "serial"); !serial.empty()) {
            description += " serial " + serial;
        }
        return description;
    }
    return {};
}

// The device a character device number belongs to, where sysfs lists it
// (a pseudo-terminal's is not listed).
std::string sysfsDescriptionOf(dev_t number, const fs::path& sysfs) {
    const fs::path node = sysfs / "dev" / "char" /
                          (std::to_string(major(number)) + ":" + std::to_string(minor(number)));
    std::error_code error;
    const fs::path device = fs::canonical(node / "device", error);
    if (error) {
        return {};
    }
    return " at " + device.string() + usbDescriptionAbove(device);
}

}  // namespace

std::optional<DeviceIdentity> deviceIdentityOf(int descriptor, const fs::path& sysfs) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    const bool character = S_ISCHR(status.st_mode);
    const dev_t number = character ? status.st_rdev : status.st_dev;
    std::string text = std::string(character ? "char " : "file on ") +
                       std::to_string(major(number)) + ":" + std::to_string(minor(number)) +
                       " inode " + std::to_string(status.st_ino);
    if (character) {
        text += sysfsDescriptionOf(number, sysfs);
    }
    return DeviceIdentity(std::move(text));
}

}  // namespace dm::posix
