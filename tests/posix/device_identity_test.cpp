/*
 * Checks the identity that deviceIdentityOf derives from an open descriptor and a sysfs tree. The
 * fixture opens a real character device just for its number, and the tests lay out small sysfs
 * trees under that number, so no USB hardware is needed.
 */
#include "posix/device_identity.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "pseudo_terminal.hpp"

namespace dm::posix {
namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryFolder;

// A sysfs tree where the character device `number` is the tty of a USB
// adapter with this serial number.
void describeAdapter(const fs::path& sysfs, dev_t number, const std::string& serial) {
    // The USB attributes lie on the adapter, two folders above the tty that `device` leads to, so
    // a lookup has to climb from the tty to find them.
    const fs::path adapter = sysfs / "devices" / "pci0000:00" / "usb1" / "1-2";
    const fs::path tty = adapter / "1-2:1.0" / "ttyUSB0";
    fs::create_directories(tty);
    std::ofstream(adapter / "idVendor") << "0403\n";
    std::ofstream(adapter / "idProduct") << "6001\n";
    std::ofstream(adapter / "serial") << serial << "\n";
    // Sysfs lists character devices as major:minor; /dev/null, 1:3 on Linux, gets
    // dev/char/1:3/device.
    const fs::path node = sysfs / "dev" / "char" /
                          (std::to_string(major(number)) + ":" + std::to_string(minor(number)));
    fs::create_directories(node);
    fs::create_symlink(tty, node / "device");
}

class DeviceIdentityOfADescriptor : public testing::Test {
protected:
    DeviceIdentityOfADescriptor() {
        struct stat status {};
        ::fstat(descriptor, &status);
        number = status.st_rdev;
    }
    ~DeviceIdentityOfADescriptor() override { ::close(descriptor); }

    // Member initialisers run before the constructor's body, so fstat there already has the open
    // descriptor.
    int descriptor = ::open("/dev/null", O_RDWR);
    dev_t number = 0;
    TemporaryFolder folder;
};

TEST_F(DeviceIdentityOfADescriptor, AUsbAdapterIsToldApartByItsSerialNumber) {
    // Both trees describe the same device number, vendor and product; only the serial number can
    // make the identities differ.
    describeAdapter(folder.path() / "a", number, "A50285BI");
    describeAdapter(folder.path() / "b", number, "FT9XQ2K1");
    const auto first = deviceIdentityOf(descriptor, folder.path() / "a");
    const auto second = deviceIdentityOf(descriptor, folder.path() / "b");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->text().find("usb 0403:6001 serial A50285BI"), std::string::npos)
        << first->text();
    EXPECT_NE(first, second);
    EXPECT_EQ(deviceIdentityOf(descriptor, folder.path() / "a"), first);
}

TEST_F(DeviceIdentityOfADescriptor, ADeviceSysfsDoesNotListHasItsNumberAndNodeAlone) {
    const auto identity = deviceIdentityOf(descriptor, folder.path());
    ASSERT_TRUE(identity);
    // With position 0, rfind matches at the very start of the text or not at all.
    EXPECT_EQ(identity->text().rfind("char " + std::to_string(major(number)) + ":", 0), 0u)
        << identity->text();
    EXPECT_EQ(identity->text().find(" at "), std::string::npos) << identity->text();
}

TEST(DeviceIdentityOf, AClosedDescriptorHasNone) { EXPECT_FALSE(deviceIdentityOf(-1)); }

}  // namespace
}  // namespace dm::posix
