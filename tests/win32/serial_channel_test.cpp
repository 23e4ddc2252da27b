// The Win32 comm channel against a loop-back line: the test script maps
// COM<DM_TEST_LOOPBACK_PORT> to a pseudo-terminal whose other end echoes every
// byte. Skipped where no such port is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/pumping_delay.hpp"
#include "win32_event_pump.hpp"
#include "win32_serial_channel.hpp"

namespace dm::win32 {
namespace {

class Win32SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("DM_TEST_LOOPBACK_PORT");
        if (port == nullptr) {
            GTEST_SKIP() << "DM_TEST_LOOPBACK_PORT not set";
        }
        loopbackPort = std::atoi(port);
        channel.settings.portNumber = loopbackPort;
        channel.byteReceived = [this](std::uint8_t byte) {
            received.push_back(static_cast<char>(byte));
        };
    }

    // Pumps until `count` bytes have come or two seconds have passed.
    void awaitBytes(std::size_t count) {
        for (int i = 0; i < 100 && received.size() < count; ++i) {
            delayPumping(pump, 20);
        }
    }

    Win32EventPump pump;
    Win32SerialChannel channel{pump};
    int loopbackPort = 0;
    std::string received;
};

TEST_F(Win32SerialChannelTest, SendsEveryByteAndDeliversEachOnTheWindowThread) {
    ASSERT_TRUE(channel.open());
    const std::string text = std::string("+++@@@AAA=?\r\n") + '\0' + "\xB0\xE6\xFF";
    EXPECT_TRUE(channel.send(text));
    awaitBytes(text.size());
    EXPECT_EQ(received, text);
    EXPECT_TRUE(channel.send(""));
    channel.close();
}

TEST_F(Win32SerialChannelTest, ClosedPortsSendNothingAndCloseIsHarmlessTwice) {
    EXPECT_FALSE(channel.send("abc"));
    channel.close();
    ASSERT_TRUE(channel.open());
    channel.close();
    channel.close();
    EXPECT_FALSE(channel.send("abc"));
    delayPumping(pump, 50);
    EXPECT_EQ(received, "");
}

TEST_F(Win32SerialChannelTest, CloseDropsBytesNotYetDelivered) {
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.send("echo"));
    Sleep(300);  // the echo is read and posted, but the window thread does not pump
    channel.close();
    delayPumping(pump, 50);
    EXPECT_EQ(received, "");
}

// The port is opened for exclusive use; Windows' serial drivers enforce it,
// Wine's pseudo-terminal ports do not, so it is not checked here.
TEST_F(Win32SerialChannelTest, OpenOnAnOpenPortClosesAndOpensAgain) {
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.open());  // closes first, then opens again
    ASSERT_TRUE(channel.send("x"));
    awaitBytes(1);
    EXPECT_EQ(received, "x");
}

TEST_F(Win32SerialChannelTest, AMissingPortDoesNotOpenAndOtherLineSettingsAreAccepted) {
    channel.settings.portNumber = 250;
    EXPECT_FALSE(channel.open());
    EXPECT_FALSE(channel.isOpen());
    channel.settings.portNumber = loopbackPort;
    channel.settings.stopBits = 3;
    channel.settings.parity = 2;
    EXPECT_TRUE(channel.open());  // two stop bits, even parity are accepted
}

// The test script maps the loop-back line as COM1 as well and says so in
// DM_TEST_LOOPBACK_AS_COM1: the echo shows which port was opened.
TEST_F(Win32SerialChannelTest, PortNumbersBelowOneOpenCom1) {
    if (std::getenv("DM_TEST_LOOPBACK_AS_COM1") == nullptr) {
        GTEST_SKIP() << "DM_TEST_LOOPBACK_AS_COM1 not set";
    }
    for (const std::int32_t number : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(number);
        received.clear();
        channel.settings.portNumber = number;
        ASSERT_TRUE(channel.open());
        ASSERT_TRUE(channel.send("1"));
        awaitBytes(1);
        EXPECT_EQ(received, "1");
        channel.close();
    }
}

}  // namespace
}  // namespace dm::win32
