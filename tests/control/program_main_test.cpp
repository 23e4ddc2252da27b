// The run from start to end through programMain, and a window closed while
// an operation waits inside a pumping delay.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control_fixture.hpp"
#include "window/program_main.hpp"

namespace dm::testkit {
namespace {

using namespace std::chrono_literals;

// The in-memory window as a toolkit; records the order of the program's steps.
class InMemoryToolkit final : public Toolkit {
public:
    InMemoryWindow window;
    FakeSerialChannel channel{window};
    ListedPorts ports{{"USB-SERIAL CH340 (COM3)"}};
    const PerformanceCounter& counter = window.counter();
    testkit::InMemoryPortClaims claims;
    std::vector<std::string> steps;
    bool windowCanBeCreated = true;
    bool logicBoundDuringLoop = false;
    // Runs right after the window is created, before the loop.
    std::function<void()> afterCreation;

    void initialise() override { steps.push_back("initialise"); }
    Platform platform() override {
        steps.push_back("platform");
        return Platform{
            .window = window,
            .ports = ports,
            .link = {.channel = channel, .pump = window, .counter = counter, .claims = claims}};
    }
    bool loadWindow(WindowEventSink events) override {
        steps.push_back(channel.bytesReceived ? "loadWindow, logic bound" : "loadWindow");
        if (!windowCanBeCreated) {
            return false;
        }
        window.setEventHandler(std::move(events));
        window.create();
        if (afterCreation) {
            afterCreation();
        }
        return true;
    }
    void runMessageLoop() override {
        steps.push_back("runMessageLoop");
        logicBoundDuringLoop = static_cast<bool>(channel.bytesReceived);
        window.runMessageLoop();
    }
};

TEST(ProgramMain, StartsTheLogicBeforeTheWindowAndReleasesItAfterTheLoop) {
    InMemoryToolkit toolkit;
    toolkit.afterCreation = [&] {
        toolkit.window.schedule(20ms, [&] { toolkit.window.destroy(); });
    };
    EXPECT_EQ(programMain(toolkit), 0);
    EXPECT_EQ(toolkit.steps,
              (std::vector<std::string>{"initialise", "platform", "loadWindow, logic bound",
                                        "runMessageLoop"}));
    EXPECT_TRUE(toolkit.logicBoundDuringLoop);
    EXPECT_FALSE(toolkit.channel.bytesReceived);        // released once the loop had ended
    EXPECT_EQ(toolkit.channel.settings.portNumber, 3);  // the created handler ran
}

TEST(ProgramMain, AWindowThatCannotBeCreatedEndsTheRunWithAFailureCode) {
    InMemoryToolkit toolkit;
    toolkit.windowCanBeCreated = false;
    EXPECT_NE(programMain(toolkit), 0);
    EXPECT_EQ(toolkit.steps,
              (std::vector<std::string>{"initialise", "platform", "loadWindow, logic bound"}));
}

// The window closed at some moment of a read started on a link that is down:
// inside the connect's first pause, inside a handshake poll, inside the
// read's own exchange. Whatever wait it hits, the operation ends right after
// it: no control touched, nothing more sent, and the run ends with 0.
class CloseDuringAWait : public ::testing::TestWithParam<int> {};

TEST_P(CloseDuringAWait, EndsTheOperationWithoutTouchingTheGoneWindow) {
    InMemoryToolkit toolkit;
    InMemoryWindow& window = toolkit.window;
    FakeSerialChannel& channel = toolkit.channel;
    channel.answer(lit(command::enterSetting), ScriptedReply::of("setting ok\r\n"));
    channel.answer(lit(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
    channel.answer(lit(command::readParameters), ScriptedReply::of(parameterReply));
    std::size_t sentAtClose = 0;
    toolkit.afterCreation = [&] {
        window.schedule(0ms, [&] { window.click(Control::读取按钮); });
        window.schedule(std::chrono::milliseconds(GetParam()), [&] {
            sentAtClose = channel.sent().size();
            window.destroy();
        });
    };

    EXPECT_EQ(programMain(toolkit), 0);
    EXPECT_EQ(window.touchesAfterDestroy(), 0);
    EXPECT_EQ(window.offThreadCalls(), 0);
    EXPECT_EQ(channel.sent().size(), sentAtClose);
}

INSTANTIATE_TEST_SUITE_P(Moments, CloseDuringAWait, ::testing::Values(100, 450, 1300),
                         [](const auto& info) {
                             return "After" + std::to_string(info.param) + "ms";
                         });

TEST(ProgramMain, AWindowClosedWhileAFailureMessageIsUpIsNotTouchedAfterwards) {
    InMemoryToolkit toolkit;
    toolkit.channel.refuseEveryOpen(true);
    toolkit.window.answerMessagesWith([&](const Text&) { toolkit.window.destroy(); });
    toolkit.afterCreation = [&] {
        toolkit.window.schedule(0ms, [&] { toolkit.window.click(Control::连接按钮); });
    };
    EXPECT_EQ(programMain(toolkit), 0);
    EXPECT_EQ(toolkit.window.messages(), std::vector<Text>{lit(literal::messageOpenFailed)});
    EXPECT_EQ(toolkit.window.touchesAfterDestroy(), 0);
}

}  // namespace
}  // namespace dm::testkit
