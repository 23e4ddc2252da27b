/*
 * Checks which comN name PortLink::create picks in a folder, which folders and numbers it refuses,
 * and when remove() deletes the link. The fixture gives each test a temporary directory of its
 * own; the tests plant links or folders there by hand, then compare the disk and the error text
 * with the result. /dev/null and /dev/zero serve as two targets that can be told apart.
 */
#include "port_link.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "posix_test_support.hpp"

namespace dm::instrument {
namespace {

class PortLinkTest : public testing::Test {
protected:
    PortLinkTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dm-link-XXXXXX").string();
        // mkdtemp fills in the X's inside pattern itself, so it needs a writable buffer; folder
        // copies the name before pattern is gone.
        folder = ::mkdtemp(pattern.data());
    }
    ~PortLinkTest() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::string error;
};

TEST_F(PortLinkTest, TakesTheLowestFreeNumberAndRemovesItsLink) {
    std::filesystem::create_symlink("/dev/null", folder / "com1");
    std::filesystem::create_symlink(folder / "gone", folder / "com2");  // left by a crash
    {
        auto link = PortLink::create(folder / "sub", "/dev/null", std::nullopt, error);
        ASSERT_TRUE(link) << error;
        EXPECT_EQ(link->comNumber(), 1) << "a fresh folder is created";
    }
    auto link = PortLink::create(folder, "/dev/zero", std::nullopt, error);
    ASSERT_TRUE(link) << error;
    // com1 leads to an existing target and counts as taken, while com2 dangles and is replaced, so
    // 2 is the lowest free number.
    EXPECT_EQ(link->comNumber(), 2);
    EXPECT_EQ(std::filesystem::read_symlink(folder / "com2"), "/dev/zero");
    link->remove();
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "com2"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "com1"));
}

TEST_F(PortLinkTest, GivenNumberMustBeFree) {
    std::filesystem::create_symlink("/dev/null", folder / "com5");
    EXPECT_FALSE(PortLink::create(folder, "/dev/zero", 5, error));
    EXPECT_NE(error.find("com5"), std::string::npos);
    auto link = PortLink::create(folder, "/dev/zero", 6, error);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->path(), folder / "com6");
}

TEST_F(PortLinkTest, MakesItsFolderPrivateAndRefusesOneOthersCanWrite) {
    {
        // With nothing masked off, the 0700 below has to come from create itself, for the
        // intermediate folder too.
        const testing_support::ScopedUmask noMask(0);
        auto link = PortLink::create(folder / "made" / "ports", "/dev/null", std::nullopt, error);
        ASSERT_TRUE(link) << error;
        EXPECT_EQ(testing_support::modeOf(folder / "made"), 0700U);
        EXPECT_EQ(testing_support::modeOf(folder / "made" / "ports"), 0700U);
    }
    std::filesystem::create_directory(folder / "shared");
    std::filesystem::permissions(folder / "shared", std::filesystem::perms::all);
    EXPECT_FALSE(PortLink::create(folder / "shared", "/dev/null", std::nullopt, error));
    EXPECT_EQ(error, "no link in an untrusted folder: " + (folder / "shared").string() +
                         " is writable by other users");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "shared" / "com1"));
}

TEST_F(PortLinkTest, LeavesALinkThatSomeoneElseHasTakenOver) {
    auto link = PortLink::create(folder, "/dev/zero", 3, error);
    ASSERT_TRUE(link);
    // The name stays the same but the target changes, so remove() cannot go by the name alone.
    std::filesystem::remove(folder / "com3");
    std::filesystem::create_symlink("/dev/null", folder / "com3");
    link->remove();
    EXPECT_EQ(std::filesystem::read_symlink(folder / "com3"), "/dev/null");
}

}  // namespace
}  // namespace dm::instrument
