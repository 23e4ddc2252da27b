#include "port_link.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace dm::instrument {
namespace {

class PortLinkTest : public testing::Test {
protected:
    PortLinkTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dm-link-XXXXXX").string();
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

TEST_F(PortLinkTest, LeavesALinkThatSomeoneElseHasTakenOver) {
    auto link = PortLink::create(folder, "/dev/zero", 3, error);
    ASSERT_TRUE(link);
    std::filesystem::remove(folder / "com3");
    std::filesystem::create_symlink("/dev/null", folder / "com3");
    link->remove();
    EXPECT_EQ(std::filesystem::read_symlink(folder / "com3"), "/dev/null");
}

}  // namespace
}  // namespace dm::instrument
