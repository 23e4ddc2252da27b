// The claims' folder on Windows: made at the first claim, the user's own and
// writable by nobody else, and gone again once the program holds no claim.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>

#include "win32_api.hpp"
#include "win32_port_claims.hpp"

namespace dm::win32 {
namespace {

// A failed query counts as absence whatever its cause; files and folders both count as existing.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder of the test's own standing in for %LOCALAPPDATA%.
class ClaimsFolderTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0U);
        // GetTempPathW ends its path with a backslash, so the name is appended directly. Process
        // id and tick count keep runs apart, and CreateDirectoryW fails on a folder already there,
        // so each test starts with an empty one.
        base = std::wstring(temporary) + L"dm-claims-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    }
    // RemoveDirectoryW takes only empty folders, hence innermost first. Results are ignored, as a
    // test may have left no inner folders.
    void TearDown() override {
        RemoveDirectoryW(claims().c_str());
        RemoveDirectoryW((base + L"\\dualmaster").c_str());
        RemoveDirectoryW(base.c_str());
    }
    std::wstring claims() const { return base + L"\\dualmaster\\claims"; }
    std::wstring base;
};

TEST_F(ClaimsFolderTest, IsMadeAtTheFirstClaimAndRemovedWhenNoneIsHeld) {
    {
        Win32PortClaims ports(base);
        EXPECT_FALSE(exists(base + L"\\dualmaster")) << "nothing made before a claim";
        ClaimResult first = ports.claim(5);
        ASSERT_TRUE(first.held) << (first.refused ? first.refused->systemText : "");
        EXPECT_TRUE(exists(claims() + L"\\port-COM5.lock"));
        // The same object asks again while `first` is still held, so the holder named in the
        // refusal is this very process.
        const ClaimResult second = ports.claim(5);
        ASSERT_TRUE(second.refused);
        EXPECT_EQ(second.refused->kind, ChannelError::Kind::claimedByOtherProgram);
        EXPECT_EQ(second.refused->holderProcess, static_cast<std::int64_t>(GetCurrentProcessId()));
        // Giving up the only claim must take the lock file and both folders with it, since a
        // folder that is not empty could not be removed.
        first.held.reset();
        EXPECT_FALSE(exists(base + L"\\dualmaster")) << "nothing left once no claim is held";
        EXPECT_FALSE(ports.unavailableReason());
    }
    EXPECT_FALSE(exists(base + L"\\dualmaster")) << "nor after the question";
}

TEST_F(ClaimsFolderTest, AFolderOthersMayWriteToIsRefusedAndClaimsExcludeNobody) {
    ASSERT_TRUE(CreateDirectoryW((base + L"\\dualmaster").c_str(), nullptr));
    // Everyone may add files: an access list another user could have set.
    EXPLICIT_ACCESS_W everyone{};
    everyone.grfAccessPermissions = GENERIC_ALL;
    everyone.grfAccessMode = GRANT_ACCESS;
    everyone.grfInheritance = NO_INHERITANCE;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
    // With no old list to merge, the new one holds the single entry for everyone.
    PACL list = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &everyone, nullptr, &list), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring folder = base + L"\\dualmaster";
    const DWORD set = SetNamedSecurityInfoW(
        folder.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
    // Freed before the check, because a failing ASSERT returns from the test at once.
    LocalFree(list);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));

    Win32PortClaims ports(base);
    const auto reason = ports.unavailableReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("dualmaster is writable by other users"), std::string::npos) << *reason;
    const ClaimResult first = ports.claim(5);
    const ClaimResult second = ports.claim(5);
    // Both claims name port 5, yet both are held: without a usable folder the second is not
    // refused, unlike in the test above.
    EXPECT_TRUE(first.held && second.held);
    EXPECT_FALSE(exists(claims())) << "nothing made in it";
}

}  // namespace
}  // namespace dm::win32
