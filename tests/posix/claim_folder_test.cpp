/*
 * Checks which folder claimFolderIn picks for port claims, which folders it turns down and in what
 * words, and how PosixPortClaims behaves on top of that answer. Temporary folders are handed in as
 * the runtime and home folders, so the user's real ones play no part. A refusal comes back without
 * a folder but with a problem text that starts with the path at fault. The last two tests pass the
 * lookup to PosixPortClaims as a callable, which lets them see when it runs and what a claim does
 * when it yields no folder.
 */
#include <gtest/gtest.h>

#include "posix/posix_port_claims.hpp"
#include "posix_test_support.hpp"
#include "pseudo_terminal.hpp"

namespace dm::posix {
namespace {

namespace fs = std::filesystem;
using testing_support::giveTo;
using testing_support::modeOf;
using testing_support::otherUser;
using testing_support::ScopedVariable;
using testing_support::TemporaryFolder;

// The system's folders of the user stand in `runtime` and `home`; the
// environment's override is off unless a test sets it.
class ClaimFolderTest : public testing::Test {
protected:
    // A DUALMASTER_CLAIMS in the environment of whoever runs the tests would otherwise decide the
    // path in place of the folders passed in.
    ScopedVariable noOverride{"DUALMASTER_CLAIMS", std::nullopt};
    TemporaryFolder runtime;
    TemporaryFolder home;
    fs::path inHome() const { return home.path() / ".local" / "state" / "dualmaster" / "claims"; }
};

TEST_F(ClaimFolderTest, IsInTheRuntimeFolderElseInTheHomeFolderMadePrivate) {
    const ClaimFolder inRuntime = claimFolderIn({runtime.path(), home.path()});
    EXPECT_EQ(inRuntime.path, runtime.path() / "dualmaster" / "claims") << inRuntime.problem;
    const ClaimFolder withoutRuntime = claimFolderIn({std::nullopt, home.path()});
    EXPECT_EQ(withoutRuntime.path, inHome()) << withoutRuntime.problem;
    EXPECT_EQ(modeOf(inHome()), 0700U);
    // With neither folder given there is no fall-back to a shared place.
    EXPECT_FALSE(claimFolderIn({}).path);
}

TEST_F(ClaimFolderTest, TheEnvironmentMayNameAnotherPrivateFolder) {
    const ScopedVariable named("DUALMASTER_CLAIMS", (home.path() / "station").string());
    EXPECT_EQ(claimFolderIn({runtime.path(), home.path()}).path, home.path() / "station");
}

// What another user may have made first, each refused with its reason.
TEST_F(ClaimFolderTest, APlantedFolderOrLinkIsRefusedNeverUsed) {
    const auto other = otherUser();
    if (!other) {
        GTEST_SKIP() << testing_support::needsRoot;
    }
    fs::create_directories(inHome());
    // The folder is now open to everyone and, a line later, another user's as well; the expected
    // text shows that the owner is reported ahead of the mode.
    fs::permissions(inHome(), fs::perms::all);
    giveTo(inHome(), *other);
    EXPECT_EQ(claimFolderIn({std::nullopt, home.path()}).problem,
              inHome().string() + " belongs to another user");

    fs::remove(inHome());
    fs::create_directory(home.path() / "theirs");
    // The target still belongs to the test's user, so the owner of the link is the only ground for
    // refusal.
    fs::create_directory_symlink(home.path() / "theirs", inHome());
    giveTo(inHome(), *other);
    EXPECT_EQ(claimFolderIn({std::nullopt, home.path()}).problem,
              inHome().string() + " is a link of another user");
}

TEST_F(ClaimFolderTest, NoFolderIsLookedForUntilAClaimIsAsked) {
    int looked = 0;
    PosixPortClaims claims([&] {
        ++looked;
        return claimFolderIn({std::nullopt, home.path()});
    });
    EXPECT_EQ(looked, 0);
    EXPECT_FALSE(fs::exists(home.path() / ".local"));
    ClaimResult first = claims.claim(5);
    ASSERT_TRUE(first.held);
    EXPECT_TRUE(fs::exists(inHome() / "port-COM5.lock"));
    EXPECT_FALSE(claims.unavailableReason());
    // The claim and the question for a reason share one lookup, which also made the folder.
    EXPECT_EQ(looked, 1);
}

TEST_F(ClaimFolderTest, ClaimsInARefusedFolderExcludeNobodyAndSayWhy) {
    fs::create_directories(inHome());
    fs::permissions(inHome(), fs::perms::all);
    PosixPortClaims claims([&] { return claimFolderIn({std::nullopt, home.path()}); });
    EXPECT_EQ(claims.unavailableReason(), inHome().string() + " is writable by other users");
    const ClaimResult first = claims.claim(5);
    const ClaimResult second = claims.claim(5);
    // Two claims on COM5 are held at once: without a folder there is no lock file to tell them
    // apart, and claiming does not fail.
    EXPECT_TRUE(first.held && second.held);
    EXPECT_FALSE(fs::exists(inHome() / "port-COM5.lock")) << "nothing written in it";
}

}  // namespace
}  // namespace dm::posix
