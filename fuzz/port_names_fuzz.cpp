// The POSIX port numbering and the per-user link folder. Fields: a device
// name, a file name, a device description, a COM number; then entries of the
// link folder, each a kind byte ('l' a link to a device, 'd' a dangling link,
// 'f' a plain file) and its name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_support.hpp"
#include "posix/port_link_folder.hpp"
#include "posix/port_numbering.hpp"
#include "support/text_routines.hpp"

namespace {

namespace fs = std::filesystem;
using dm::fuzz::require;
using namespace dm::posix;

// Each rule is checked as a round trip, and only where the first direction gives a result: a name
// without a number, or a number without a name, is a valid answer.
void checkNumbering(std::string_view deviceName, std::string_view fileName,
                    std::string_view description, std::int32_t number) {
    if (const auto com = comNumberOfDevice(deviceName)) {
        require(deviceNameOfComNumber(*com) == std::string(deviceName),
                "a device's number leads back to its name");
    }
    if (const auto name = deviceNameOfComNumber(number)) {
        require(comNumberOfDevice(*name) == number, "a number's device name leads back to it");
    }
    if (const auto com = comNumberOfLinkName(fileName)) {
        // Comparing the spelling allows one name for each number: two different file names cannot
        // both be read as the same port.
        require(*com >= 1 && linkNameOf(*com) == fileName,
                "a link's number is at least 1 and spells its name");
    }
    if (number >= 1) {
        require(comNumberOfLinkName(linkNameOf(number)) == number,
                "a link name gives its number back");
    }
    // The core reads the number from between the first "COM" and the next ")".
    const std::string friendly = friendlyNameOf(description, number);
    // The description is arbitrary and may itself hold "COM" or ")", yet the number must still be
    // found. This runs for zero and negative numbers too.
    require(dm::textToInteger(dm::textBetween(friendly, "COM", ")")) == number,
            "the core reads a friendly name's number back");
}

// One folder for the whole run, emptied before each input.
class LinkFolder {
public:
    LinkFolder() {
        // mkdtemp writes the final name over the six X, so it needs a string of its own to change,
        // and root_ is set after the call.
        std::string pattern = (fs::temp_directory_path() / "dm-fuzz-ports-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        root_ = pattern;
        fs::create_directory(links());
        // An ordinary file stands in for the device. It lies beside the link folder, not in it, so
        // emptying that folder leaves it in place.
        std::ofstream(device()) << "a device";
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    ~LinkFolder() {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path links() const { return root_ / "ports"; }
    fs::path device() const { return root_ / "device"; }
    // Nothing creates this path, which is what makes a link to it dangle.
    fs::path missing() const { return root_ / "missing"; }

    void empty() const {
        for (const auto& entry : fs::directory_iterator(links())) {
            // remove takes away a link itself and not its target, so the device outlives each
            // input.
            fs::remove(entry.path());
        }
    }

private:
    fs::path root_;
};

struct Entry {
    char kind;
    std::string name;
};

// Makes a name that stays one entry of the folder: a slash becomes an underscore, "." and ".." are
// refused, and the 200 byte limit stays under the 255 that common file systems allow. A field
// needs a kind and at least one byte of name.
std::optional<Entry> entryOf(std::string_view field) {
    if (field.size() < 2) {
        return std::nullopt;
    }
    std::string name(field.substr(1, 200));
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    if (name == "." || name == "..") {
        return std::nullopt;
    }
    return Entry{field[0], name};
}

void checkLinkFolder(const LinkFolder& folder, const dm::fuzz::Fields& fields,
                     std::int32_t number) {
    folder.empty();
    // What each number should lead to: the device, a dangling link, no link.
    std::map<std::int32_t, char> linked;
    for (const std::string_view field : fields.from(4)) {
        const auto entry = entryOf(field);
        if (!entry) {
            continue;
        }
        const fs::path path = folder.links() / entry->name;
        std::error_code error;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
            continue;  // the name is taken
        }
        if (entry->kind == 'l') {
            fs::create_symlink(folder.device(), path, error);
        } else if (entry->kind == 'd') {
            fs::create_symlink(folder.missing(), path, error);
        } else {
            std::ofstream file(path);
            error = file ? std::error_code() : std::make_error_code(std::errc::io_error);
        }
        const auto com = comNumberOfLinkName(entry->name);
        if (!error && com) {
            linked[*com] = entry->kind == 'l' || entry->kind == 'd' ? entry->kind : 'f';
        }
    }

    const PortDirectory directory(folder.links());
    const auto present = directory.presentLinks();
    const fs::path device = fs::canonical(folder.device());
    for (const auto& [com, path] : present) {
        require(linked.count(com) == 1 && linked[com] == 'l' && path == device,
                "a present link is a comN link to a device, resolved");
    }
    for (const auto& [com, kind] : linked) {
        require((kind == 'l') == (present.count(com) == 1), "every link to a device is present");
        require(directory.hasLink(com) == (kind != 'f'), "hasLink tells a link, dangling or not");
        const auto path = directory.devicePathOf(com);
        if (kind == 'l') {
            require(path == device, "a link leads to its device");
        } else if (kind == 'd') {
            // The device it names, for the message that says it is missing.
            require(path == folder.missing(), "a dangling link leads to where it points");
        } else {
            const auto name = deviceNameOfComNumber(com);
            require(name ? path == fs::path("/dev") / *name : !path,
                    "a plain file is no link: the family rule decides");
        }
    }
    // Ports are numbered from 1; the channel never asks for a lower number.
    if (number >= 1 && linked.count(number) == 0) {
        const auto path = directory.devicePathOf(number);
        const auto name = deviceNameOfComNumber(number);
        require(name ? path == fs::path("/dev") / *name : !path,
                "without a link the family rule decides");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const LinkFolder folder;
    const dm::fuzz::Fields fields(data, size);
    const std::int32_t number = fields.number(3);
    checkNumbering(fields.text(0), fields.text(1), fields.text(2), number);
    checkLinkFolder(folder, fields, number);
    return 0;
}
