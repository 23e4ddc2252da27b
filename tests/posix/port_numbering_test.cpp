/*
 * Checks the mapping between Linux serial device names and COM numbers, and the text forms of a
 * number: the comN link name and the friendly name. A table drives the device mapping in both
 * directions, a sweep over a range of numbers confirms that a name found leads back to its number,
 * and plain examples cover the text forms.
 */
#include "posix/port_numbering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace dm::posix {
namespace {

struct DeviceCase {
    const char* device;
    // Empty where the device has no number; the way back is then not tested.
    std::optional<std::int32_t> comNumber;
};

class DeviceNumbering : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceNumbering, NumbersByFamilyAndIndexAndBack) {
    const auto& [device, comNumber] = GetParam();
    EXPECT_EQ(comNumberOfDevice(device), comNumber);
    if (comNumber) {
        EXPECT_EQ(deviceNameOfComNumber(*comNumber), std::string(device));
    }
}

// The edges of a hundred matter: ttyS98 is 99, but ttyS99 would be 100, which is ttyUSB0, so it
// gets no number. Likewise ttyUSB100 would collide with ttyACM0 at 200.
INSTANTIATE_TEST_SUITE_P(
    Families, DeviceNumbering,
    testing::Values(DeviceCase{"ttyS0", 1}, DeviceCase{"ttyS98", 99}, DeviceCase{"ttyS99", {}},
                    DeviceCase{"ttyUSB0", 100}, DeviceCase{"ttyUSB3", 103},
                    DeviceCase{"ttyUSB99", 199}, DeviceCase{"ttyUSB100", {}},
                    DeviceCase{"ttyACM0", 200}, DeviceCase{"ttyACM12", 212},
                    DeviceCase{"ttyAMA1", 301}, DeviceCase{"rfcomm0", 400},
                    DeviceCase{"ttyXRUSB2", 502}, DeviceCase{"ttymxc4", 604},
                    // Not a family, not an index, or an index with two spellings.
                    DeviceCase{"ttyS", {}}, DeviceCase{"ttyS01", {}}, DeviceCase{"ttyS-1", {}},
                    DeviceCase{"ttyUSB1a", {}}, DeviceCase{"pts/3", {}}, DeviceCase{"ttyGS0", {}},
                    DeviceCase{"", {}}),
    [](const auto& info) {
        // Test names are letters, digits and underscores.
        std::string name = *info.param.device ? info.param.device : "Empty";
        // Turns pts/3 into pts_3 and ttyS-1 into ttyS_1. The cast is needed because isalnum is
        // undefined for negative char values other than EOF.
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
        return name;
    });

TEST(DeviceNumbering, FamiliesNeverShareANumber) {
    // Starts below zero and runs past 700, the first hundred without a family, so both ends are
    // covered.
    for (std::int32_t number = -5; number < 800; ++number) {
        const auto name = deviceNameOfComNumber(number);
        if (name) {
            EXPECT_EQ(comNumberOfDevice(*name), number) << *name;
        }
    }
    EXPECT_FALSE(deviceNameOfComNumber(0));
    EXPECT_FALSE(deviceNameOfComNumber(-1));
    EXPECT_FALSE(deviceNameOfComNumber(700));
}

TEST(LinkNames, OnlyComFollowedByAPositiveDecimal) {
    EXPECT_EQ(comNumberOfLinkName("com1"), 1);
    EXPECT_EQ(comNumberOfLinkName("com250"), 250);
    // The largest signed 32-bit value is accepted; one more, in the list below, must be refused
    // rather than wrap.
    EXPECT_EQ(comNumberOfLinkName("com2147483647"), 2147483647);
    for (const char* name :
         {"com0", "com01", "com", "COM1", "com1.bak", "com-1", "xcom1", "com2147483648"}) {
        EXPECT_FALSE(comNumberOfLinkName(name)) << name;
    }
    EXPECT_EQ(linkNameOf(7), "com7");
}

TEST(FriendlyNames, DescriptionThenPortInParentheses) {
    EXPECT_EQ(friendlyNameOf("USB-Serial Controller", 100), "USB-Serial Controller (COM100)");
    EXPECT_EQ(friendlyNameOf("/dev/pts/3", 7), "/dev/pts/3 (COM7)");
    // The core reads the number after the first "COM": none may come earlier.
    EXPECT_EQ(friendlyNameOf("USB COM Port COMBO", 3), "USB Com Port ComBO (COM3)");
}

}  // namespace
}  // namespace dm::posix
