// The Win32 comm channel against a loop-back line: the test script maps
// COM<DM_TEST_LOOPBACK_PORT> to a pseudo-terminal whose other end echoes every
// byte. Skipped where no such port is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "win32_event_pump.hpp"
#include "win32_serial_channel.hpp"

namespace dm::win32 {
namespace {

using namespace std::chrono_literals;

class Win32SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("DM_TEST_LOOPBACK_PORT");
        if (port == nullptr) {
            GTEST_SKIP() << "DM_TEST_LOOPBACK_PORT not set";
        }
        loopbackPort = std::atoi(port);
        channel.settings.portNumber = loopbackPort;
        channel.bytesReceived = [this](std::span<const std::uint8_t> bytes) {
            received.append(bytes.begin(), bytes.end());
            ++deliveries;
            deliveredOnOtherThread = deliveredOnOtherThread || GetCurrentThreadId() != testThread;
        };
    }

    // Pumps until `count` bytes have come or a minute has passed.
    void awaitBytes(std::size_t count) {
        pump.pumpFor(1min, [&] { return received.size() >= count; });
    }
    // Returns once every event queued so far has been handled: a call posted
    // now runs after them.
    void handleQueuedEvents() {
        bool ran = false;
        pump.post([&] { ran = true; });
        pump.pumpFor(1min, [&] { return ran; });
    }

    Win32EventPump pump;
    Win32SerialChannel channel{pump};
    int loopbackPort = 0;
    std::string received;
    int deliveries = 0;
    const DWORD testThread = GetCurrentThreadId();
    bool deliveredOnOtherThread = false;
};

TEST_F(Win32SerialChannelTest, SendsEveryByteAndDeliversThemInOrderOnThePumpsThread) {
    ASSERT_TRUE(channel.open());
    const std::string text = std::string("+++@@@AAA=?\r\n") + '\0' + "\xB0\xE6\xFF";
    EXPECT_TRUE(channel.send(text));
    awaitBytes(text.size());
    EXPECT_EQ(received, text);
    EXPECT_FALSE(deliveredOnOtherThread);
    EXPECT_TRUE(channel.send(""));
    // A read ends with the bytes there are, not when its chunk is full; more
    // than a chunk comes whole, in order.
    received.clear();
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        many += static_cast<char>('0' + i % 64);
    }
    EXPECT_TRUE(channel.send(many));
    awaitBytes(many.size());
    EXPECT_EQ(received, many);
}

// Sends on a closed port fail, and nothing reaches the pump's thread from
// it: a marker sent once the port is open again comes back alone.
TEST_F(Win32SerialChannelTest, ClosedPortsSendNothingAndCloseIsHarmlessTwice) {
    EXPECT_FALSE(channel.send("abc"));
    channel.close();
    ASSERT_TRUE(channel.open());
    channel.close();
    channel.close();
    EXPECT_FALSE(channel.isOpen());
    const ChannelResult closedSend = channel.send("abc");
    ASSERT_FALSE(closedSend);
    EXPECT_EQ(closedSend.error().kind, ChannelError::Kind::portClosed);
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.send("!"));
    awaitBytes(1);
    handleQueuedEvents();
    EXPECT_EQ(received, "!");
}

// The echo is read while the thread takes no event; close then drops it.
TEST_F(Win32SerialChannelTest, CloseDropsBytesReadButNotYetDelivered) {
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.send("echo"));
    // The completed read is posted by the pool's wait, the thread being elsewhere.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10'000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    channel.close();
    handleQueuedEvents();
    EXPECT_EQ(received, "");
    EXPECT_EQ(deliveries, 0);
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

TEST_F(Win32SerialChannelTest, AMissingPortDoesNotOpen) {
    channel.settings.portNumber = 250;
    const ChannelResult opened = channel.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ChannelError::Kind::noSuchPort);
    EXPECT_EQ(opened.error().device, "\\\\.\\COM250");
    EXPECT_FALSE(channel.isOpen());
}

// What no port can be set to is refused by name, and the port stays closed;
// settings that every port takes open it.
TEST_F(Win32SerialChannelTest, LineSettingsNoPortTakesAreRefusedByName) {
    struct Case {
        std::int32_t dataBits;
        StopBits stopBits;
        Parity parity;
        const char* named;
    };
    const Case refused[] = {
        {4, StopBits::one, Parity::none, "4 data bits"},
        {9, StopBits::one, Parity::none, "9 data bits"},
        {8, static_cast<StopBits>(7), Parity::none, "stop bits of code 7"},
        {8, StopBits::one, static_cast<Parity>(9), "parity of code 9"},
    };
    for (const Case& line : refused) {
        SCOPED_TRACE(line.named);
        channel.settings.dataBits = line.dataBits;
        channel.settings.stopBits = line.stopBits;
        channel.settings.parity = line.parity;
        const ChannelResult opened = channel.open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, ChannelError::Kind::settingsRefused);
        EXPECT_NE(opened.error().systemText.find(line.named), std::string::npos)
            << opened.error().systemText;
        EXPECT_FALSE(channel.isOpen());
    }
    const Case taken[] = {
        {8, StopBits::two, Parity::even, ""},
        {7, StopBits::one, Parity::odd, ""},
    };
    for (const Case& line : taken) {
        channel.settings.dataBits = line.dataBits;
        channel.settings.stopBits = line.stopBits;
        channel.settings.parity = line.parity;
        EXPECT_TRUE(channel.open());
    }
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
