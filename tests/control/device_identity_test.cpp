// The device behind a port name: a session's first open learns it, and no
// byte of the session reaches another device that takes the name meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/instrument_link.hpp"

namespace dm::testkit {
namespace {

using Kind = ChannelError::Kind;

const DeviceIdentity first("adapter A");
const DeviceIdentity second("adapter B");

ParameterTexts writtenTexts() {
    return {"115200", "even", "9600", "none", "4800", "odd", "1200", "none", "300", "20"};
}

class ReopenCounter final : public LinkObserver {
public:
    std::vector<Kind> reopenFailures;
    void reopenFailed(const ChannelError& error) override { reopenFailures.push_back(error.kind); }
};

class DeviceIdentityTest : public testing::Test {
protected:
    explicit DeviceIdentityTest(LinkRules rules = LinkRules::cli(Pace::window))
        : link({.channel = channel, .pump = window, .counter = window.counter(), .claims = claims},
               rules) {
        link.usePort(3);
        channel.plugIn(first);
        channel.answer(Text(command::enterSetting), ScriptedReply::of("setting ok\r\n"));
        channel.answer(Text(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
        channel.answerOthersWith(ScriptedReply::of("OK\r\n"));
        link.observeWith(&observer);
    }

    void shakeHands() {
        ASSERT_TRUE(link.handshake().succeeded());
        ASSERT_EQ(link.sessionDevice(), first);
        sentByHandshake = channel.sent().size();
    }
    std::vector<Text> sentAfterHandshake() const {
        return {channel.sent().begin() + static_cast<std::ptrdiff_t>(sentByHandshake),
                channel.sent().end()};
    }

    InMemoryWindow window;
    FakeSerialChannel channel{window};
    InMemoryPortClaims claims;
    ReopenCounter observer;
    InstrumentLink link;
    std::size_t sentByHandshake = 0;
};

// Every command after the swap is refused before anything is sent, the
// working command too, until a handshake begins a session with the new one.
TEST_F(DeviceIdentityTest, AnotherDeviceBehindTheNameEndsTheSessionBeforeAByteGoesOut) {
    shakeHands();
    channel.plugIn(second);
    const ExchangeResult write = link.writeParameters(writtenTexts);
    EXPECT_EQ(write.outcome, ReplyOutcome::portFailed);
    ASSERT_TRUE(write.portError);
    EXPECT_EQ(write.portError->kind, Kind::deviceChanged);
    EXPECT_NE(write.portError->systemText.find("adapter B"), std::string::npos);
    EXPECT_FALSE(channel.isOpen());

    channel.plugIn(first);  // not even the session's own device again: the session is over
    const ExchangeResult working = link.backToWorking();
    EXPECT_FALSE(working.sent);
    ASSERT_TRUE(working.portError);
    EXPECT_EQ(working.portError->kind, Kind::deviceChanged);
    EXPECT_TRUE(sentAfterHandshake().empty());

    channel.plugIn(second);
    EXPECT_TRUE(link.handshake().succeeded());
    EXPECT_EQ(link.sessionDevice(), second);
    EXPECT_EQ(sentAfterHandshake().front(), Text(command::enterSetting));
}

TEST_F(DeviceIdentityTest, AVanishedDeviceEndsTheSessionEvenWhenItComesBack) {
    shakeHands();
    channel.refuseEveryOpen(true);  // a missing node: noSuchPort
    const ExchangeResult gone = link.readParameters();
    ASSERT_TRUE(gone.portError);
    EXPECT_EQ(gone.portError->kind, Kind::deviceChanged);
    EXPECT_NE(gone.portError->systemText.find("No such file or directory"), std::string::npos);

    channel.refuseEveryOpen(false);
    EXPECT_EQ(link.readParameters().portError->kind, Kind::deviceChanged);
    EXPECT_TRUE(sentAfterHandshake().empty());
}

TEST_F(DeviceIdentityTest, TheSameDeviceAtEveryReopenChangesNothing) {
    shakeHands();
    EXPECT_TRUE(link.writeParameters(writtenTexts).replied());
    EXPECT_TRUE(link.backToWorking().replied());
    EXPECT_EQ(sentAfterHandshake().size(), 2U);
    EXPECT_TRUE(observer.reopenFailures.empty());
}

TEST_F(DeviceIdentityTest, ChannelsThatCannotTellDevicesApartAreNotChecked) {
    channel.plugIn(std::nullopt);
    ASSERT_TRUE(link.handshake().succeeded());
    EXPECT_TRUE(link.readParameters().replied());
}

// A probe begins a session as a handshake does: whatever answers it is the
// instrument served from then on.
TEST_F(DeviceIdentityTest, AProbeBeginsANewSession) {
    shakeHands();
    channel.plugIn(second);
    EXPECT_EQ(link.probeSettingMode().outcome, ProbeOutcome::answered);
    EXPECT_EQ(link.sessionDevice(), second);
}

class WindowDeviceIdentityTest : public DeviceIdentityTest {
protected:
    WindowDeviceIdentityTest() : DeviceIdentityTest(LinkRules::window()) {}
};

// The window reports a changed device as the reopen that failed, and goes on
// as after one: its send reaches a closed port.
TEST_F(WindowDeviceIdentityTest, AChangedDeviceIsAFailedReopenAndNothingIsSent) {
    shakeHands();
    channel.plugIn(second);
    const ExchangeResult write = link.writeParameters(writtenTexts);
    EXPECT_EQ(observer.reopenFailures, std::vector<Kind>{Kind::deviceChanged});
    EXPECT_FALSE(write.sent);
    EXPECT_EQ(write.sendError->kind, Kind::portClosed);
    EXPECT_TRUE(sentAfterHandshake().empty());
}

// A port missing for a moment is the failed reopen the window has always had:
// the same device back, the next command goes out.
TEST_F(WindowDeviceIdentityTest, AVanishedDeviceThatComesBackIsServedAgain) {
    shakeHands();
    channel.refuseEveryOpen(true);
    (void)link.readParameters();
    EXPECT_EQ(observer.reopenFailures, std::vector<Kind>{Kind::noSuchPort});
    channel.refuseEveryOpen(false);
    EXPECT_TRUE(link.readParameters().replied());
}

class LinePaceDeviceIdentityTest : public DeviceIdentityTest {
protected:
    LinePaceDeviceIdentityTest() : DeviceIdentityTest(LinkRules::cli(Pace::line)) {}
};

// Pulled out in mid-exchange and replaced at once: reported as unplugged,
// not as silence, and the next command goes nowhere.
TEST_F(LinePaceDeviceIdentityTest, AnInstrumentSwappedDuringAWaitIsUnpluggedNotSilent) {
    // As a station does it: the handshake finds the port open from the probe.
    ASSERT_EQ(link.probeSettingMode().outcome, ProbeOutcome::answered);
    shakeHands();
    channel.respondWith([this](const Text&) -> std::optional<ScriptedReply> {
        channel.loseLine();
        channel.plugIn(second);
        return std::nullopt;
    });
    const ExchangeResult read = link.readParameters();
    EXPECT_EQ(read.outcome, ReplyOutcome::portFailed);
    ASSERT_TRUE(read.portError);
    EXPECT_EQ(read.portError->kind, Kind::deviceChanged);
    EXPECT_FALSE(link.backToWorking().sent);
    EXPECT_EQ(sentAfterHandshake(), std::vector<Text>{Text(command::readParameters)});
}

}  // namespace
}  // namespace dm::testkit
