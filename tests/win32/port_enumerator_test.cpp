// Port discovery: SetupAPI first, the SERIALCOMM map where it lists nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "setupapi_port_enumerator.hpp"

namespace dm::win32 {
namespace {

// Checks the enumerator's list against whichever source, queried directly, should have supplied it
// on this machine; skipped without a loop-back port number.
TEST(SetupApiPortEnumeratorTest, ListsTheMappedPortWhenSetupApiListsNone) {
    const char* port = std::getenv("DM_TEST_LOOPBACK_PORT");
    if (port == nullptr) {
        GTEST_SKIP() << "DM_TEST_LOOPBACK_PORT not set";
    }
    SetupApiPortEnumerator ports;
    const auto names = ports.presentFriendlyNames();
    const auto fromSetupApi = SetupApiPortEnumerator::setupApiFriendlyNames();
    if (fromSetupApi.empty()) {
        EXPECT_EQ(names, SetupApiPortEnumerator::serialCommFriendlyNames());
        // The variable holds the bare number: 5 gives "Serial Port (COM5)".
        const Text expected = "Serial Port (COM" + std::string(port) + ")";
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end());
    } else {
        EXPECT_EQ(names, fromSetupApi);
    }
    // A terminator copied into a name would count as a character: the name would look right yet
    // compare unequal.
    for (const Text& name : names) {
        EXPECT_EQ(name.find('\0'), Text::npos);
    }
}

}  // namespace
}  // namespace dm::win32
