// The window operations' rules on the in-memory window that every logic test
// drives.
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "in_memory_window.hpp"
#include "window_operations_contract.hpp"

namespace dm::testkit {
namespace {

class InMemoryHarness final : public WindowHarness {
public:
    InMemoryHarness() {
        window_.setEventHandler(
            [this](WindowEvent event, std::optional<Control> control) { record(event, control); });
        window_.create();
    }
    ~InMemoryHarness() override { window_.destroy(); }
    InMemoryHarness(const InMemoryHarness&) = delete;
    InMemoryHarness& operator=(const InMemoryHarness&) = delete;

    WindowOperations& operations() override { return window_; }
    void post(std::function<void()> call) override { window_.post(std::move(call)); }
    void runPosted() override {
        auto ran = std::make_shared<bool>(false);
        window_.post([ran] { *ran = true; });
        EXPECT_TRUE(window_.pumpUntil([&] { return *ran; }, std::chrono::seconds(10)));
    }
    // The box is up while its answer runs: the window thread handles what has
    // arrived meanwhile before the user answers.
    void answerNextMessage(std::function<void()> whileUp) override {
        window_.answerMessagesWith([this, whileUp = std::move(whileUp)](const Text&) {
            whileUp();
            window_.runPending();
        });
    }
    int messagesShown() const override { return static_cast<int>(window_.messages().size()); }
    void destroy() override { window_.destroy(); }

private:
    InMemoryWindow window_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, WindowOperationsContract, InMemoryHarness);

}  // namespace dm::testkit
