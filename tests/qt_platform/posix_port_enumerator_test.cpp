/*
 * Checks an enumerator's port list and its lookup by number over two folders: one handed to it,
 * and the one it picks when given none. In both cases a link points at a pseudo-terminal, whose
 * path is then sought in the results. The second case is skipped unless files can be handed to
 * another user.
 */
#include "platform/posix_port_enumerator.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "posix_test_support.hpp"
#include "pseudo_terminal.hpp"

namespace dm {
namespace {

namespace fs = std::filesystem;
using testing_support::PseudoTerminal;
using testing_support::TemporaryFolder;

// The bracket after the path keeps a short path from matching a longer one: /dev/pts/1 is not
// found in "/dev/pts/12 (COM3)".
bool listsDevice(const std::vector<Text>& names, const std::string& device) {
    return std::any_of(names.begin(), names.end(),
                       [&](const Text& name) { return name.starts_with(device + " (COM"); });
}

TEST(PosixPortEnumerator, ListsPresentLinksWithTheirDevicePath) {
    TemporaryFolder folder;
    PseudoTerminal terminal;
    fs::create_symlink(terminal.slavePath(), folder.path() / "com7");
    fs::create_symlink(folder.path() / "gone", folder.path() / "com8");
    PosixPortEnumerator enumerator(folder.path());
    const auto names = enumerator.presentFriendlyNames();
    const std::string expected = terminal.slavePath() + " (COM7)";
    EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1);
    for (const auto& name : names) {
        EXPECT_EQ(name.find("(COM8)"), std::string::npos) << name;
    }
    EXPECT_EQ(enumerator.devicePathOf(7), terminal.slavePath());
}

// Another local user plants a link in a runtime folder that others share:
// the port it names would send the user's values to that user's terminal.
TEST(PosixPortEnumerator, IgnoresAnotherUsersLinksInASharedRuntimeFolder) {
    const auto other = testing_support::otherUser();
    if (!other) {
        GTEST_SKIP() << testing_support::needsRoot;
    }
    TemporaryFolder runtime;
    fs::permissions(runtime.path(), fs::perms::all | fs::perms::sticky_bit);  // as /tmp
    const fs::path theirs = runtime.path() / "dualmaster" / "ports";
    fs::create_directories(theirs);
    PseudoTerminal attackersTerminal;
    fs::create_symlink(attackersTerminal.slavePath(), theirs / "com1");
    // Ownership changes only after the link is made, and covers both folders and the link, so
    // everything below the runtime folder belongs to the other user.
    for (const fs::path& planted : {runtime.path() / "dualmaster", theirs, theirs / "com1"}) {
        ASSERT_TRUE(testing_support::giveTo(planted, *other));
    }
    // Set before the enumerator is constructed, so that the variable is already in force when it
    // settles on a folder.
    const testing_support::ScopedVariable runtimeVariable("XDG_RUNTIME_DIR",
                                                          runtime.path().string());

    PosixPortEnumerator enumerator;  // the user's own link folder
    EXPECT_FALSE(listsDevice(enumerator.presentFriendlyNames(), attackersTerminal.slavePath()));
    EXPECT_NE(enumerator.devicePathOf(1), attackersTerminal.slavePath());
}

}  // namespace
}  // namespace dm
