/*
 * Checks how PortDirectory turns a COM number into a device path, and where portLinkFolderIn finds
 * the folder of links it reads. A link named after the port decides first, and the family rule
 * answers for numbers without one. The links in these tests lead to pseudo-terminals, so that the
 * resolved paths are those of real devices. The later tests cover the choice between runtime and
 * home folder, and that a folder once opened stays the one in use.
 */
#include "posix/port_link_folder.hpp"

#include <gtest/gtest.h>

#include "posix_test_support.hpp"
#include "pseudo_terminal.hpp"

namespace dm::posix {
namespace {

namespace fs = std::filesystem;
using testing_support::PseudoTerminal;
using testing_support::TemporaryFolder;

class PortLinks : public testing::Test {
protected:
    void link(const std::string& name, const fs::path& target) {
        fs::create_symlink(target, folder.path() / name);
    }
    TemporaryFolder folder;
    PseudoTerminal terminal;
};

TEST_F(PortLinks, LinkTakesPrecedenceOverTheFamilyRule) {
    link("com1", terminal.slavePath());
    PortDirectory ports(folder.path());
    EXPECT_EQ(ports.devicePathOf(1), fs::path(terminal.slavePath()));
    // Numbers without a link follow the family rule: COM2 is ttyS1, one less, and COM103 is
    // ttyUSB3, a hundred less. 0 and 99999 belong to no family and have no path.
    EXPECT_EQ(ports.devicePathOf(2), fs::path("/dev/ttyS1"));
    EXPECT_EQ(ports.devicePathOf(103), fs::path("/dev/ttyUSB3"));
    EXPECT_FALSE(ports.devicePathOf(0));
    EXPECT_FALSE(ports.devicePathOf(99999));
}

TEST_F(PortLinks, LinksResolveToTheDeviceItself) {
    // A link to a link, relative: both end at the pseudo-terminal's own path,
    // which is what the lock file of an exclusive open is named after.
    link("com5", terminal.slavePath());
    // A relative target is resolved from the folder the link is in, not from the working
    // directory.
    link("com6", "com5");
    const auto links = PortDirectory(folder.path()).presentLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links.at(5), fs::path(terminal.slavePath()));
    EXPECT_EQ(links.at(6), fs::path(terminal.slavePath()));
}

TEST_F(PortLinks, DanglingLinkOwnsItsNumberButIsNotPresent) {
    link("com1", folder.path() / "gone");
    PortDirectory ports(folder.path());
    EXPECT_TRUE(ports.presentLinks().empty());
    // The number stays taken by its link, so COM1 does not fall back to /dev/ttyS0 while its
    // device is away.
    EXPECT_TRUE(ports.hasLink(1));
    EXPECT_EQ(ports.devicePathOf(1), folder.path() / "gone") << "opened where it leads, and fails";
}

TEST_F(PortLinks, OtherFilesAreNoPorts) {
    // The name has to be `com` in lower case and a number without leading zeros; com4 has such a
    // name but is a folder, not a device.
    link("COM2", terminal.slavePath());
    link("com02", terminal.slavePath());
    link("port3", terminal.slavePath());
    fs::create_directory(folder.path() / "com4");
    EXPECT_TRUE(PortDirectory(folder.path()).presentLinks().empty());
}

TEST_F(PortLinks, MissingOrNoFolderGivesTheFamilyRuleOnly) {
    for (const PortDirectory& ports :
         {PortDirectory(folder.path() / "absent"), PortDirectory(std::nullopt)}) {
        EXPECT_TRUE(ports.presentLinks().empty());
        EXPECT_FALSE(ports.hasLink(1));
        EXPECT_EQ(ports.devicePathOf(1), fs::path("/dev/ttyS0"));
    }
}

// Where the links are looked for, given the user's folders.
class LinkFolderOfTheUser : public testing::Test {
protected:
    TemporaryFolder runtime;
    TemporaryFolder home;
};

TEST_F(LinkFolderOfTheUser, IsInTheRuntimeFolderElseInTheHomeCache) {
    const PortLinkFolder inRuntime = portLinkFolderIn({runtime.path(), home.path()});
    EXPECT_EQ(inRuntime.path, runtime.path() / "dualmaster" / "ports") << inRuntime.problem;
    EXPECT_EQ(testing_support::modeOf(*inRuntime.path), 0700U);
    const PortLinkFolder inHome = portLinkFolderIn({std::nullopt, home.path()});
    EXPECT_EQ(inHome.path, home.path() / ".cache" / "dualmaster" / "ports") << inHome.problem;
}

TEST_F(LinkFolderOfTheUser, AnUntrustedRuntimeFolderMeansNoLinksNotAnotherFolder) {
    // This is mode 1777, as /tmp has. The sticky bit does not make up for others being able to
    // write here, and the home folder is not tried instead.
    fs::permissions(runtime.path(), fs::perms::all | fs::perms::sticky_bit);
    const PortLinkFolder links = portLinkFolderIn({runtime.path(), home.path()});
    EXPECT_FALSE(links.path);
    EXPECT_EQ(links.problem, runtime.path().string() + " is writable by other users");
    EXPECT_FALSE(fs::exists(home.path() / ".cache"));
}

// $XDG_RUNTIME_DIR a link of the user's: swapped once the folder is open to
// a folder whose com1 leads elsewhere, COM1 still opens the device of the
// folder that was checked.
TEST_F(LinkFolderOfTheUser, ASwappedRuntimeLinkChangesNoPort) {
    PseudoTerminal mine;
    PseudoTerminal planted;
    const fs::path link = home.path() / "runtime";
    fs::create_directory_symlink(runtime.path(), link);
    const PortLinkFolder links = portLinkFolderIn({link, home.path()});
    ASSERT_TRUE(links.folder) << links.problem;
    fs::create_symlink(mine.slavePath(), runtime.path() / "dualmaster" / "ports" / "com1");
    // Built from the opened folder, not from links.path: the path would go through the link again
    // and reach the planted com1 after the swap.
    const PortDirectory ports(links.folder);

    // The planted tree repeats the whole sub-path, so that a lookup by path would find a com1
    // there and return the wrong terminal instead of just failing.
    fs::create_directories(home.path() / "planted" / "dualmaster" / "ports");
    fs::create_symlink(planted.slavePath(),
                       home.path() / "planted" / "dualmaster" / "ports" / "com1");
    fs::remove(link);
    fs::create_directory_symlink(home.path() / "planted", link);

    EXPECT_EQ(ports.devicePathOf(1), fs::path(mine.slavePath()));
    EXPECT_EQ(ports.presentLinks().at(1), fs::path(mine.slavePath()));
}

TEST(LinkFolderOfAUser, WithoutRuntimeAndHomeFoldersIsNone) {
    const PortLinkFolder links = portLinkFolderIn({});
    EXPECT_FALSE(links.path);
    EXPECT_EQ(links.problem, "there is neither a runtime folder nor a home folder for port links");
}

}  // namespace
}  // namespace dm::posix
