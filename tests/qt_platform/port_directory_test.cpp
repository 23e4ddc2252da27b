/*
 * Builds folders of symbolic links, mostly to a live pseudo-terminal, and checks which device each
 * port number leads to. A link named com plus the number decides first; without one, a fixed rule
 * turns the number into a device path. Looking up a number and listing the present links can give
 * different answers, as a dangling link shows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/posix_port_enumerator.hpp"
#include "posix/port_link_folder.hpp"
#include "pseudo_terminal.hpp"

namespace dm {
namespace {

using testing_support::PseudoTerminal;
using testing_support::TemporaryFolder;

class PortLinkFolder : public testing::Test {
protected:
    // The target is stored as given and need not exist, so a test can make dangling links; a
    // relative one resolves against the folder.
    void link(const std::string& name, const std::filesystem::path& target) {
        std::filesystem::create_symlink(target, folder.path() / name);
    }
    TemporaryFolder folder;
    PseudoTerminal terminal;
};

TEST_F(PortLinkFolder, LinkTakesPrecedenceOverTheFamilyRule) {
    link("com1", terminal.slavePath());
    posix::PortDirectory ports(folder.path());
    EXPECT_EQ(ports.devicePathOf(1), std::filesystem::path(terminal.slavePath()));
    // Without a link the number alone decides: 2 gives ttyS1 and 103 gives ttyUSB3, while 0 and
    // 99999 give no path.
    EXPECT_EQ(ports.devicePathOf(2), std::filesystem::path("/dev/ttyS1"));
    EXPECT_EQ(ports.devicePathOf(103), std::filesystem::path("/dev/ttyUSB3"));
    EXPECT_FALSE(ports.devicePathOf(0));
    EXPECT_FALSE(ports.devicePathOf(99999));
}

TEST_F(PortLinkFolder, LinksResolveToTheDeviceItself) {
    // A link to a link, relative: both end at the pseudo-terminal's own path,
    // which is what the lock file of an exclusive open is named after.
    link("com5", terminal.slavePath());
    link("com6", "com5");
    const auto links = posix::PortDirectory(folder.path()).presentLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.at(5), std::filesystem::path(terminal.slavePath()));
    EXPECT_EQ(links.at(6), std::filesystem::path(terminal.slavePath()));
}

TEST_F(PortLinkFolder, DanglingLinkOwnsItsNumberButIsNotPresent) {
    link("com1", folder.path() / "gone");
    posix::PortDirectory ports(folder.path());
    EXPECT_TRUE(ports.presentLinks().empty());
    EXPECT_TRUE(ports.hasLink(1));
    // The link's own path comes back, not /dev/ttyS0, so a vanished target does not quietly turn
    // port 1 into another device.
    EXPECT_EQ(ports.devicePathOf(1), folder.path() / "com1");
}

TEST_F(PortLinkFolder, OtherFilesAreNoPorts) {
    // Upper case, a leading zero, another prefix and a plain directory each keep an entry from
    // counting as a port.
    link("COM2", terminal.slavePath());
    link("com02", terminal.slavePath());
    link("port3", terminal.slavePath());
    std::filesystem::create_directory(folder.path() / "com4");
    EXPECT_TRUE(posix::PortDirectory(folder.path()).presentLinks().empty());
}

TEST_F(PortLinkFolder, MissingFolderGivesTheFamilyRuleOnly) {
    posix::PortDirectory ports(folder.path() / "absent");
    EXPECT_TRUE(ports.presentLinks().empty());
    EXPECT_EQ(ports.devicePathOf(1), std::filesystem::path("/dev/ttyS0"));
}

TEST_F(PortLinkFolder, EnumeratorListsPresentLinksWithTheirDevicePath) {
    link("com7", terminal.slavePath());
    link("com8", folder.path() / "gone");
    PosixPortEnumerator enumerator(folder.path());
    const auto names = enumerator.presentFriendlyNames();
    const std::string expected = terminal.slavePath() + " (COM7)";
    // Counts one exact entry, so whatever else the machine lists does not matter.
    EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1);
    for (const auto& name : names) {
        EXPECT_EQ(name.find("(COM8)"), std::string::npos) << name;
    }
    EXPECT_EQ(enumerator.devicePathOf(7), terminal.slavePath());
}

TEST(DefaultLinkFolder, IsPerUserAndEndsInDualmasterPorts) {
    const auto folder = posix::defaultPortLinkFolder();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(folder.filename(), "ports");
    EXPECT_EQ(folder.parent_path().filename(), "dualmaster");
}

}  // namespace
}  // namespace dm
