#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fake_serial_channel.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "serial/port_enumerator.hpp"
#include "support/literals.hpp"
#include "support/performance_counter.hpp"
#include "window/main_window.hpp"
#include "window/parameter_controls.hpp"

namespace dm {
// Failure messages name a control as the window does.
inline void PrintTo(Control control, std::ostream* out) { *out << controlName(control); }
}  // namespace dm

namespace dm::testkit {

// The PC's ports as a test lists them.
class ListedPorts final : public PortEnumerator {
public:
    explicit ListedPorts(std::vector<Text> present = {}) : names(std::move(present)) {}
    std::vector<Text> names;
    std::vector<Text> presentFriendlyNames() override { return names; }
};

inline Text lit(TextView view) { return Text(view); }

// What the user sees of the link, and the flag behind it.
struct LinkView {
    Text connectCaption;
    Text sendCaption;
    Text writeCaption;
    Text readCaption;
    std::array<bool, 4> enabled{};  // 连接, 发送, 设置, 读取
    bool connected = false;

    bool allEnabled() const { return enabled == std::array<bool, 4>{true, true, true, true}; }
    bool allDisabled() const { return enabled == std::array<bool, 4>{false, false, false, false}; }
};

// The instrument's parameter reply used throughout.
inline const Text parameterReply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";

// The main window's whole logic on the in-memory window, with a fake
// instrument that answers like a device in its power-up setting window. The
// window is created at the end of SetUp: a fixture that needs other ports or
// settings at creation sets them before calling it.
class ControlFixture : public ::testing::Test {
protected:
    InMemoryWindow window;
    FakeSerialChannel channel{window};
    ListedPorts ports{{"USB-SERIAL CH340 (COM3)"}};
    const PerformanceCounter& counter = window.counter();
    InMemoryPortClaims claims;
    std::unique_ptr<MainWindowLogic> logic;
    // Every message box with the link as it stood while the box was up.
    std::vector<std::pair<Text, LinkView>> shown;

    void SetUp() override {
        channel.answer(lit(command::enterSetting), ScriptedReply::of("setting ok\r\n"));
        channel.answer(lit(command::versionQuery), ScriptedReply::of("V1.00\r\n"));
        channel.answer(lit(command::readParameters), ScriptedReply::of(parameterReply));
        channel.answer(lit(command::backToWorking), ScriptedReply::of("working ok\r\n"));
        channel.answerOthersWith(ScriptedReply::of("OK\r\n"));
        window.answerMessagesWith(
            [this](const Text& message) { shown.emplace_back(message, view()); });
        logic = std::make_unique<MainWindowLogic>(Platform{
            .window = window,
            .ports = ports,
            .link = {.channel = channel, .pump = window, .counter = counter, .claims = claims}});
        window.setEventHandler([this](WindowEvent event, std::optional<Control> control) {
            logic->handle(event, control);
        });
        window.create();
    }

    void TearDown() override { window.destroy(); }

    LinkView view() const {
        LinkView v;
        v.connectCaption = window.caption(Control::连接按钮);
        v.sendCaption = window.caption(Control::发送按钮);
        v.writeCaption = window.caption(Control::设置按钮);
        v.readCaption = window.caption(Control::读取按钮);
        v.enabled = {window.enabled(Control::连接按钮), window.enabled(Control::发送按钮),
                     window.enabled(Control::设置按钮), window.enabled(Control::读取按钮)};
        v.connected = logic->isConnected();
        return v;
    }

    // The link at rest, disconnected: every caption at rest, buttons enabled.
    void expectDisconnectedAtRest() const {
        const LinkView v = view();
        EXPECT_FALSE(v.connected);
        EXPECT_EQ(v.connectCaption, lit(literal::captionConnect));
        EXPECT_EQ(v.sendCaption, lit(literal::captionSend));
        EXPECT_EQ(v.writeCaption, lit(literal::captionWrite));
        EXPECT_EQ(v.readCaption, lit(literal::captionRead));
        EXPECT_TRUE(v.allEnabled());
    }

    void expectConnectedAtRest() const {
        const LinkView v = view();
        EXPECT_TRUE(v.connected);
        EXPECT_EQ(v.connectCaption, lit(literal::captionDisconnect));
        EXPECT_EQ(v.sendCaption, lit(literal::captionSend));
        EXPECT_EQ(v.writeCaption, lit(literal::captionWrite));
        EXPECT_EQ(v.readCaption, lit(literal::captionRead));
        EXPECT_TRUE(v.allEnabled());
    }

    void connect() {
        ASSERT_TRUE(window.click(Control::连接按钮));
        ASSERT_TRUE(logic->isConnected());
        ASSERT_EQ(window.caption(Control::连接按钮), lit(literal::captionDisconnect));
    }

    // The hidden send button cannot be clicked; its handler runs as the
    // window would run it.
    void runFreeSend() { logic->handle(WindowEvent::clicked, Control::发送按钮); }

    // Observe the link `delay` into whatever runs next.
    void observeAfter(std::chrono::milliseconds delay, LinkView& into) {
        window.schedule(delay, [this, &into] { into = view(); });
    }

    std::vector<Text> messages() const {
        std::vector<Text> texts;
        for (const auto& entry : shown) {
            texts.push_back(entry.first);
        }
        return texts;
    }

    std::vector<Text> sentSince(std::size_t start) const {
        return {channel.sent().begin() + static_cast<std::ptrdiff_t>(start), channel.sent().end()};
    }

    Text text(Control box) const { return window.state(box).text; }
    std::int32_t selected(Control box) const { return window.state(box).selected; }
};

}  // namespace dm::testkit
