// The window operations' rules on the Win32 window, over its real controls
// (under Wine in the test script).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "dpi_awareness.hpp"
#include "message_box_closer.hpp"
#include "win32_event_pump.hpp"
#include "win32_window.hpp"
#include "window_operations_contract.hpp"

namespace dm::win32 {
namespace {

class Win32Harness final : public testkit::WindowHarness {
public:
    Win32Harness() {
        declareDpiAwareness();  // as the exe's manifest does
        const bool created = window_.create(
            [this](WindowEvent event, std::optional<Control> control) { record(event, control); });
        EXPECT_TRUE(created) << "the window could not be created";
    }
    ~Win32Harness() override {
        closer_.reset();
        window_.destroy();
    }
    Win32Harness(const Win32Harness&) = delete;
    Win32Harness& operator=(const Win32Harness&) = delete;

    WindowOperations& operations() override { return window_; }
    // Through the pump's message window, as the serial channel's bytes come.
    void post(std::function<void()> call) override { pump_.post(std::move(call)); }
    // Posted messages come in the order they were posted: once the marker has
    // run, so has every message the window posted before it.
    void runPosted() override {
        auto ran = std::make_shared<bool>(false);
        pump_.post([ran] { *ran = true; });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!*ran && std::chrono::steady_clock::now() < limit) {
            pump_.pumpFor(std::chrono::milliseconds(1));  // dispatching
        }
        EXPECT_TRUE(*ran);
    }
    // The closer answers from its own thread; its OK is queued behind what
    // `whileUp` posted, in the box's own message loop.
    void answerNextMessage(std::function<void()> whileUp) override {
        closer_.emplace(window_.handle());
        closer_->whileUp(std::move(whileUp));
    }
    int messagesShown() const override {
        return closer_ ? static_cast<int>(closer_->seen().size()) : 0;
    }
    void destroy() override { window_.destroy(); }

private:
    Win32EventPump pump_;
    Win32Window window_{GetModuleHandleW(nullptr)};
    std::optional<testing::MessageBoxCloser> closer_;
};

}  // namespace
}  // namespace dm::win32

namespace dm::testkit {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowOperationsContract, win32::Win32Harness);
}  // namespace dm::testkit
