/*
 * Checks how a device path becomes an access problem or the name of its owning group, and how an
 * errno value becomes an error kind. The first two run against the real file system, so they
 * depend on the machine's devices, groups and user.
 */
#include "posix/device_access.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pseudo_terminal.hpp"

namespace dm::posix {
namespace {

TEST(DeviceAccess, AMissingDeviceIsNoSuchPortWithTheSystemsCode) {
    const auto problem = accessProblemOf("/dev/ttymxc99");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->kind, ChannelError::Kind::noSuchPort);
    EXPECT_EQ(problem->code, ENOENT);
    EXPECT_EQ(problem->systemText, std::strerror(ENOENT));
    EXPECT_EQ(problem->device, "/dev/ttymxc99");
    EXPECT_FALSE(accessProblemOf("/dev/null")) << "a device anyone may open";
}

// The group a user joins to be allowed the device; a test folder given to a
// group of its own stands for a serial device of the dialout group.
TEST(DeviceAccess, NamesTheGroupThatOwnsTheDevice) {
    // The expected name is looked up from group 0, since systems name that group differently.
    EXPECT_EQ(deviceGroupOf("/dev/null"), std::string(::getgrgid(0)->gr_name));
    EXPECT_FALSE(deviceGroupOf("/dev/ttymxc99"));
    const group* dialout = ::getgrnam("dialout");
    // Giving the folder to dialout needs root and an existing group; without them the test ends
    // here, with the checks above done.
    if (::geteuid() != 0 || dialout == nullptr) {
        return;
    }
    testing_support::TemporaryFolder folder;
    // An owner of -1 leaves the user unchanged, so only the group moves.
    ASSERT_EQ(::chown(folder.path().c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
    EXPECT_EQ(deviceGroupOf(folder.path()), "dialout");
}

TEST(DeviceAccess, OpenErrorsMapToTheirKinds) {
    using Kind = ChannelError::Kind;
    for (const auto& [code, kind] :
         {std::pair{ENOENT, Kind::noSuchPort}, std::pair{ENODEV, Kind::noSuchPort},
          std::pair{ENXIO, Kind::noSuchPort}, std::pair{EACCES, Kind::accessDenied},
          std::pair{EPERM, Kind::accessDenied}, std::pair{EBUSY, Kind::portBusy},
          std::pair{EIO, Kind::other}}) {
        EXPECT_EQ(kindOfOpenError(code), kind) << std::strerror(code);
    }
}

}  // namespace
}  // namespace dm::posix
