/*
 * Checks privateFolder, which makes or accepts a folder that only the user can change and
 * otherwise gives the reason for refusing it. One form takes a base that must exist, a path below
 * it and a rule for who may own the base; the other takes a single path and makes what is missing.
 * The parameterised cases each start from a sound layout, spoil one thing, and expect a problem
 * text made of the culprit's path and a fixed ending. Further tests cover links on the way,
 * folders above the base, and where userFolders gets its paths.
 */
#include "posix/private_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "posix_test_support.hpp"
#include "pseudo_terminal.hpp"

namespace dm::posix {
namespace {

namespace fs = std::filesystem;
using testing_support::giveTo;
using testing_support::modeOf;
using testing_support::OtherUser;
using testing_support::otherUser;
using testing_support::ScopedUmask;
using testing_support::TemporaryFolder;

// `base` stands for the runtime folder: a fresh folder of the test's, mode 0700.
class PrivateFolderTest : public testing::Test {
protected:
    fs::path parent() const { return base.path() / "dualmaster"; }
    fs::path folder() const { return parent() / "ports"; }
    // Two levels below the base are asked for, so each test also covers the folder in between.
    PrivateFolder make(BaseFolder rule = BaseFolder::usersOwn) const {
        return privateFolder(base.path(), "dualmaster/ports", rule);
    }
    TemporaryFolder base;
};

TEST_F(PrivateFolderTest, MissingFoldersAreMadeWithMode0700) {
    // With no mask at all a folder made with the default mode would be 0777.
    const ScopedUmask noMask(0);
    const PrivateFolder made = make();
    ASSERT_TRUE(made.path) << made.problem;
    EXPECT_EQ(*made.path, folder());
    EXPECT_EQ(modeOf(parent()), 0700U);
    EXPECT_EQ(modeOf(folder()), 0700U);
    EXPECT_EQ(make().path, folder()) << "taken as it is the next time";
}

// Each spoils one thing about the folders.
struct UntrustedCase {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    // Giving a folder away takes root; without it the case is skipped.
    bool needsOtherUser;
    BaseFolder rule;
    // Changes the layout below or at `base` and returns the path the problem must name, which need
    // not be the folder asked for.
    fs::path (*spoil)(const fs::path& base, const OtherUser& other);
    const char* problem;  // after the folder's path
};

// The fixture is a plain Test, so the parameter interface has to be added for TEST_P to work.
class UntrustedFolders : public PrivateFolderTest,
                         public testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedFolders, AreRefusedWithTheirReason) {
    const UntrustedCase& spoiled = GetParam();
    const std::optional<OtherUser> other = otherUser();
    if (spoiled.needsOtherUser && !other) {
        GTEST_SKIP() << testing_support::needsRoot;
    }
    // Without another user the spoiler gets {0, 0}, which is harmless: the cases that get this far
    // then do not use the argument.
    const fs::path culprit = spoiled.spoil(base.path(), other.value_or(OtherUser{0, 0}));
    const PrivateFolder made = make(spoiled.rule);
    EXPECT_FALSE(made.path);
    EXPECT_EQ(made.problem, culprit.string() + spoiled.problem);
}

// The spoilers: each gives the folder that the problem is about.
fs::path madeFolders(const fs::path& base, const OtherUser& /*other*/) {
    fs::create_directories(base / "dualmaster" / "ports");
    // The modes are set outright because create_directories leaves them to the umask. Both folders
    // start at 0700, so what a spoiler adds is the only thing wrong.
    fs::permissions(base / "dualmaster", fs::perms::owner_all);
    fs::permissions(base / "dualmaster" / "ports", fs::perms::owner_all);
    return base / "dualmaster" / "ports";
}
fs::path folderWritableByItsGroup(const fs::path& base, const OtherUser& other) {
    fs::path folder = madeFolders(base, other);
    // Added to 0700 this gives 0770; write access for the group alone is enough for refusal.
    fs::permissions(folder, fs::perms::group_all, fs::perm_options::add);
    return folder;
}
fs::path parentWritableByOthers(const fs::path& base, const OtherUser& other) {
    madeFolders(base, other);
    // The parent becomes 0702 while `ports` stays 0700. Whoever can write to the parent can put
    // another folder in the place of `ports`, so the parent is the one named.
    fs::permissions(base / "dualmaster", fs::perms::others_write, fs::perm_options::add);
    return base / "dualmaster";
}
fs::path folderOfAnotherUser(const fs::path& base, const OtherUser& other) {
    fs::path folder = madeFolders(base, other);
    giveTo(folder, other);
    return folder;
}
fs::path baseOfAnotherUser(const fs::path& base, const OtherUser& other) {
    giveTo(base, other);
    return base;
}
fs::path baseSharedLikeTmp(const fs::path& base, const OtherUser& /*other*/) {
    fs::permissions(base, fs::perms::all | fs::perms::sticky_bit);
    return base;
}
fs::path baseSharedWithoutStickyBit(const fs::path& base, const OtherUser& /*other*/) {
    // In mode 0777 without the sticky bit any user can rename or delete the entries of others, so
    // even the rule that admits system folders refuses it.
    fs::permissions(base, fs::perms::all);
    return base;
}
// The user's own link is followed, and what it leads to is what is named.
fs::path linkToAnotherUsersFolder(const fs::path& base, const OtherUser& other) {
    fs::create_directory(base / "elsewhere");
    giveTo(base / "elsewhere", other);
    fs::create_directory_symlink(base / "elsewhere", base / "dualmaster");
    return base / "elsewhere";
}
// Another user's link decides nothing, even to a folder of the user's own.
fs::path linkOfAnotherUser(const fs::path& base, const OtherUser& other) {
    // With a second argument create_directory copies the attributes of that folder; the next line
    // sets 0700 whatever they were.
    fs::create_directory(base / "mine", base);
    fs::permissions(base / "mine", fs::perms::owner_all);
    fs::create_directory_symlink(base / "mine", base / "dualmaster");
    // The target is the user's own and private, which leaves the owner of the link as the only
    // fault.
    giveTo(base / "dualmaster", other);
    return base / "dualmaster";
}
fs::path fileInItsPlace(const fs::path& base, const OtherUser& /*other*/) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the folder is asked for.
    std::ofstream(base / "dualmaster") << "x";
    return base / "dualmaster";
}

// The endings start with a space because they are joined straight to the path.
constexpr const char* writableByOthers = " is writable by other users";
constexpr const char* anotherUsers = " belongs to another user";

// The two shared bases differ in rule as well as mode: 1777 is refused under usersOwn, 0777 under
// usersOrSystems. The test after this one shows 1777 accepted under usersOrSystems.
INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedFolders,
    testing::Values(UntrustedCase{"FolderWritableByItsGroup", false, BaseFolder::usersOwn,
                                  folderWritableByItsGroup, writableByOthers},
                    UntrustedCase{"ParentWritableByOthers", false, BaseFolder::usersOwn,
                                  parentWritableByOthers, writableByOthers},
                    UntrustedCase{"FolderOfAnotherUser", true, BaseFolder::usersOwn,
                                  folderOfAnotherUser, anotherUsers},
                    UntrustedCase{"RuntimeFolderOfAnotherUser", true, BaseFolder::usersOwn,
                                  baseOfAnotherUser, anotherUsers},
                    // Others cannot replace the user's entries in /tmp, but the runtime
                    // folder has to be the user's own.
                    UntrustedCase{"RuntimeFolderSharedLikeTmp", false, BaseFolder::usersOwn,
                                  baseSharedLikeTmp, writableByOthers},
                    UntrustedCase{"SystemFolderWithoutStickyBit", false, BaseFolder::usersOrSystems,
                                  baseSharedWithoutStickyBit, writableByOthers},
                    UntrustedCase{"LinkToAnotherUsersFolder", true, BaseFolder::usersOwn,
                                  linkToAnotherUsersFolder, anotherUsers},
                    UntrustedCase{"LinkOfAnotherUser", true, BaseFolder::usersOwn,
                                  linkOfAnotherUser, " is a link of another user"},
                    UntrustedCase{"FileInItsPlace", false, BaseFolder::usersOwn, fileInItsPlace,
                                  " is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrivateFolderTest, AStickySharedFolderMayHoldOneForTheSystemsFolders) {
    fs::permissions(base.path(), fs::perms::all | fs::perms::sticky_bit);  // as /run/lock
    const PrivateFolder made = make(BaseFolder::usersOrSystems);
    ASSERT_TRUE(made.path) << made.problem;
    // The wider rule covers the base only; what is made below it is still closed to others.
    EXPECT_EQ(modeOf(folder()), 0700U);
}

TEST_F(PrivateFolderTest, AMissingBaseIsNoneWithItsReason) {
    const PrivateFolder made = privateFolder(base.path() / "gone", "ports", BaseFolder::usersOwn);
    EXPECT_FALSE(made.path);
    EXPECT_EQ(made.problem, (base.path() / "gone").string() + ": No such file or directory");
    // Only folders below the base are made, never the base itself.
    EXPECT_FALSE(fs::exists(base.path() / "gone"));
}

TEST_F(PrivateFolderTest, ANamedFolderIsMadeBelowItsNearestExistingParent) {
    const ScopedUmask noMask(0);
    // The empty last part gives the path a trailing slash, and the result is expected without it.
    // Neither `a` nor `b` exists yet, so both are made, each 0700 even with no umask.
    const PrivateFolder made = privateFolder(base.path() / "a" / "b" / "");
    ASSERT_TRUE(made.path) << made.problem;
    EXPECT_EQ(*made.path, base.path() / "a" / "b");
    EXPECT_EQ(modeOf(base.path() / "a"), 0700U);
    EXPECT_EQ(modeOf(base.path() / "a" / "b"), 0700U);
}

TEST_F(PrivateFolderTest, ANamedFolderOfAnotherUserIsRefused) {
    const std::optional<OtherUser> other = otherUser();
    if (!other) {
        GTEST_SKIP() << testing_support::needsRoot;
    }
    fs::create_directory(base.path() / "theirs");
    giveTo(base.path() / "theirs", *other);
    EXPECT_EQ(privateFolder(base.path() / "theirs").problem,
              (base.path() / "theirs").string() + " belongs to another user");
    // The refusal names the existing parent, not the missing `mine`, since the check fails on the
    // way down.
    EXPECT_EQ(privateFolder(base.path() / "theirs" / "mine").problem,
              (base.path() / "theirs").string() + " belongs to another user");
}

// The runtime folder is reached through a link, as $XDG_RUNTIME_DIR may be.
TEST_F(PrivateFolderTest, ALinkOnTheWayIsFollowedWhenItIsTheUsersAndTheFolderIsTheOneChecked) {
    fs::create_directory(base.path() / "run");
    fs::permissions(base.path() / "run", fs::perms::owner_all);
    fs::create_directory_symlink(base.path() / "run", base.path() / "runtime");
    const PrivateFolder made =
        privateFolder(base.path() / "runtime", "dualmaster", BaseFolder::usersOwn);
    ASSERT_TRUE(made.folder) << made.problem;
    // The link swapped to another folder: the folder opened stays the one checked.
    fs::create_directory(base.path() / "other");
    // A symbolic link cannot be pointed elsewhere in place, so it is removed and made anew under
    // the same name.
    fs::remove(base.path() / "runtime");
    fs::create_directory_symlink(base.path() / "other", base.path() / "runtime");
    // Resolving the pinned path shows where the open folder really is: still below `run`, although
    // `runtime` now leads to `other`.
    EXPECT_EQ(fs::canonical(made.folder->pinnedPath()), base.path() / "run" / "dualmaster");
}

TEST_F(PrivateFolderTest, AFolderOnTheWayThatOthersMayChangeIsRefused) {
    fs::create_directories(base.path() / "shared" / "runtime");
    fs::permissions(base.path() / "shared", fs::perms::all);  // no sticky bit
    // The runtime folder itself is the user's and 0700. Only the folder above it is at fault,
    // because anyone who can write there could swap `runtime` for another folder.
    fs::permissions(base.path() / "shared" / "runtime", fs::perms::owner_all);
    const PrivateFolder made =
        privateFolder(base.path() / "shared" / "runtime", "dualmaster", BaseFolder::usersOwn);
    EXPECT_FALSE(made.folder);
    EXPECT_EQ(made.problem, (base.path() / "shared").string() + " is writable by other users");
}

TEST(UserFolders, ComeFromTheEnvironmentThenThePasswdEntry) {
    using testing_support::ScopedVariable;
    {
        // The braces end this pair of variables before the second pair is set.
        const ScopedVariable runtime("XDG_RUNTIME_DIR", "/run/user/4242");
        const ScopedVariable home("HOME", "/home/someone");
        const UserFolders folders = userFolders();
        EXPECT_EQ(folders.runtime, fs::path("/run/user/4242"));
        EXPECT_EQ(folders.home, fs::path("/home/someone"));
    }
    const ScopedVariable runtime("XDG_RUNTIME_DIR", "relative/run");
    const ScopedVariable home("HOME", std::nullopt);
    const UserFolders folders = userFolders();
    EXPECT_FALSE(folders.runtime) << "only an absolute path counts";
    // getpwuid returns storage that a later call may overwrite, so the entry is fetched after
    // userFolders has run and not before.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(folders.home, fs::path(entry->pw_dir)) << "never /tmp";
}

}  // namespace
}  // namespace dm::posix
