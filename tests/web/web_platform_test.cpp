/*
 * Checks the serial channel, port list, port claims and event pump of the web platform without a
 * browser. Messages to the page collect in scripted::told, and scripted::onWait plays the page:
 * while open() waits, it calls openAnswered on the same channel, and the outcome goes back to the
 * caller. Both are globals, so the fixture clears them before each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "scripted_page.hpp"
#include "web_event_pump.hpp"
#include "web_ports.hpp"
#include "web_serial_channel.hpp"

namespace dm::web {
namespace {

using namespace std::chrono_literals;

class WebPlatform : public testing::Test {
protected:
    void SetUp() override {
        scripted::told.clear();
        scripted::onWait = nullptr;
    }
    // onWait may hold a lambda that refers to locals of the finished test, so it must not outlive
    // it.
    void TearDown() override { scripted::onWait = nullptr; }
};

TEST_F(WebPlatform, SettingsWebSerialLacksAreRefusedWithoutAskingThePage) {
    struct Case {
        const char* what;
        void (*change)(SerialSettings&);
        const char* text;
    };
    const Case cases[] = {
        {"1.5 stop bits", [](SerialSettings& s) { s.stopBits = StopBits::onePointFive; },
         "the line cannot be set to 1.5 stop bits"},
        {"mark parity", [](SerialSettings& s) { s.parity = Parity::mark; },
         "the line cannot be set to mark parity"},
        {"space parity", [](SerialSettings& s) { s.parity = Parity::space; },
         "the line cannot be set to space parity"},
        {"6 data bits", [](SerialSettings& s) { s.dataBits = 6; },
         "the line cannot be set to 6 data bits"},
    };
    for (const Case& c : cases) {
        WebSerialChannel channel;
        c.change(channel.settings);
        const ChannelResult result = channel.open();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().kind, ChannelError::Kind::settingsRefused) << c.what;
        EXPECT_EQ(result.error().systemText, c.text) << c.what;
        EXPECT_FALSE(channel.isOpen()) << c.what;
    }
    // Still empty after four attempts: the settings are checked before a message goes out.
    EXPECT_TRUE(scripted::told.empty());
}

TEST_F(WebPlatform, OpenAsksThePageWithTheLineSettingsAndTakesItsAnswer) {
    WebSerialChannel channel;
    channel.settings.portNumber = 2;
    channel.settings.baudRate = 19200;
    channel.settings.parity = Parity::even;
    channel.settings.stopBits = StopBits::two;
    channel.settings.dataBits = 7;
    scripted::onWait = [&] {
        // Zero means opened, and a refusal is the error kind plus one, so that a kind numbered 0
        // cannot pass for success.
        channel.openAnswered(1 + static_cast<int>(ChannelError::Kind::portBusy), "NetworkError");
        return true;
    };
    const ChannelResult refused = channel.open();
    ASSERT_EQ(scripted::told.size(), 1U);
    EXPECT_EQ(
        scripted::told[0],
        R"({"op":"open","port":2,"baudRate":19200,"dataBits":7,"stopBits":2,"parity":"even"})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ChannelError::Kind::portBusy);
    EXPECT_EQ(refused.error().systemText, "NetworkError");
    EXPECT_FALSE(channel.isOpen());

    scripted::onWait = [&] {
        channel.openAnswered(0, "");
        return true;
    };
    ASSERT_TRUE(channel.open());
    EXPECT_TRUE(channel.isOpen());
}

TEST_F(WebPlatform, BytesGoToThePageExactlyAndALostLineFailsTheNextSend) {
    WebSerialChannel channel;
    scripted::onWait = [&] {
        channel.openAnswered(0, "");
        return true;
    };
    ASSERT_TRUE(channel.open());
    // The explicit length is 5 bytes. Each byte becomes the character with the same code, 0xB0 as
    // U+00B0, and quote and backslash are escaped for JSON.
    ASSERT_TRUE(channel.send(std::string("A\xB0\xE6\"\\", 5)));
    EXPECT_EQ(scripted::told.back(),
              "{\"op\":\"write\",\"port\":1,\"bytes\":\"A\u00B0\u00E6\\\"\\\\\"}");
    // The loss is kept by the channel and reported by the next send, since no call is waiting for
    // it here.
    channel.lineLost("The device has been lost.");
    const ChannelResult lost = channel.send("x");
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind, ChannelError::Kind::lineFailed);
    EXPECT_EQ(lost.error().systemText, "The device has been lost.");
}

TEST_F(WebPlatform, GrantedPortsAreNamedWithTheirNumberAndClaimedOncePerTab) {
    GrantedPorts ports;
    // One port per line, number and name parted by a tab. The numbers 1 and 3 are kept as given,
    // without closing the gap.
    ports.replace("1\tUSB serial 1a86:7523\n3\tSerial port\n");
    EXPECT_EQ(ports.presentFriendlyNames(),
              (std::vector<Text>{"USB serial 1a86:7523 (COM1)", "Serial port (COM3)"}));

    TabPortClaims claims;
    ClaimResult first = claims.claim(3);
    ASSERT_TRUE(first.held);
    const ClaimResult second = claims.claim(3);
    ASSERT_TRUE(second.refused);
    EXPECT_EQ(second.refused->kind, ChannelError::Kind::claimedByOtherProgram);
    // Releasing the held claim frees the port within the same object.
    first.held.reset();
    EXPECT_TRUE(claims.claim(3).held);
}

TEST_F(WebPlatform, PumpRunsTimersAndPostedCallsInsideAWaitAndEndsWhenDone) {
    WebEventPump pump;
    int fired = 0;
    bool posted = false;
    auto timer = pump.makeTimer([&] { ++fired; });
    timer->start(5ms);
    pump.post([&] { posted = true; });
    // Returns through the condition once the 5 ms timer has fired; the 10 s are an upper bound.
    pump.pumpFor(10s, [&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(pump.idle().has_value()) << "nothing is left armed";
    timer->start(1h);
    const auto next = pump.idle();
    ASSERT_TRUE(next.has_value());
    // Slightly under an hour is left by now, hence the margin.
    EXPECT_GT(*next, 59min);
}

}  // namespace
}  // namespace dm::web
