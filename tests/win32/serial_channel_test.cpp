// The Win32 comm channel against a loop-back line: the test script maps
// COM<DM_TEST_LOOPBACK_PORT> to a pseudo-terminal whose other end echoes every
// byte. Skipped where no such port is given.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/pumping_delay.hpp"
#include "win32_event_pump.hpp"
#include "win32_serial_channel.hpp"

namespace dm::win32 {
namespace {

using namespace std::chrono_literals;

// The window thread's pump, counting what is posted to it: a test can wait
// for the receiver to have posted a byte while the window thread takes none.
class CountingPump final : public EventPump {
public:
    void pumpUntilDue(std::int64_t dueTime100ns) override { pump_.pumpUntilDue(dueTime100ns); }
    void post(std::function<void()> call) override {
        pump_.post(std::move(call));
        {
            const std::lock_guard lock(lock_);
            ++posted_;
        }
        postedMore_.notify_all();
    }

    // Waits, without pumping, until `count` calls have been posted.
    bool awaitPosted(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(lock_);
        return postedMore_.wait_for(lock, limit, [&] { return posted_ >= count; });
    }
    // Returns once every call posted so far has run: a marker posted after them
    // runs after them.
    bool runPosted() {
        auto ran = std::make_shared<bool>(false);
        pump_.post([ran] { *ran = true; });
        for (int i = 0; i < 1000 && !*ran; ++i) {
            delayPumping(pump_, 10);
        }
        return *ran;
    }

private:
    Win32EventPump pump_;
    std::mutex lock_;
    std::condition_variable postedMore_;
    std::size_t posted_ = 0;
};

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

    // Pumps until `count` bytes have come or ten seconds have passed.
    void awaitBytes(std::size_t count) {
        for (int i = 0; i < 500 && received.size() < count; ++i) {
            delayPumping(pump, 20);
        }
    }

    CountingPump pump;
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

// Sends on a closed port fail, and nothing reaches the window thread from it:
// a marker sent once the port is open again comes back alone, and everything
// posted before it has been handled by then.
TEST_F(Win32SerialChannelTest, ClosedPortsSendNothingAndCloseIsHarmlessTwice) {
    EXPECT_FALSE(channel.send("abc"));
    channel.close();
    ASSERT_TRUE(channel.open());
    channel.close();
    channel.close();
    EXPECT_FALSE(channel.send("abc"));
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.send("!"));
    awaitBytes(1);
    ASSERT_TRUE(pump.runPosted());
    EXPECT_EQ(received, "!");
}

TEST_F(Win32SerialChannelTest, CloseDropsBytesNotYetDelivered) {
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.send("echo"));
    // The receiver reads the echo and posts its bytes; the window thread does
    // not pump meanwhile.
    ASSERT_TRUE(pump.awaitPosted(4, 10s));
    channel.close();
    ASSERT_TRUE(pump.runPosted());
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
