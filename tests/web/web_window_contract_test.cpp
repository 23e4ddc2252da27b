/*
 * Runs the shared window contract suite against the web window. Posted calls wait in the pump
 * until it is idled, while each engine wait calls back into the harness, which scans what the page
 * was told and answers the next message box.
 */
#include <gtest/gtest.h>

#include <string>

#include "scripted_page.hpp"
#include "web_event_pump.hpp"
#include "web_window.hpp"
#include "window_operations_contract.hpp"

namespace dm::testkit {
namespace {

// The web window with the page scripted: a message box is up once the engine
// has told the page to show it, and the page answers it at the engine's next
// wait.
class WebHarness final : public WindowHarness {
public:
    WebHarness() {
        web::scripted::told.clear();
        web::scripted::onWait = [this] { return answerIfShown(); };
        window_.load(
            [this](WindowEvent event, std::optional<Control> control) { record(event, control); });
        // Drops whatever loading recorded, so a test sees just its own events.
        events.clear();
    }
    ~WebHarness() override {
        // The hook captures this harness, so it must not outlive it.
        web::scripted::onWait = nullptr;
        window_.pageClosing();
    }
    WebHarness(const WebHarness&) = delete;
    WebHarness& operator=(const WebHarness&) = delete;

    WindowOperations& operations() override { return window_; }
    void post(std::function<void()> call) override { pump_.post(std::move(call)); }
    void runPosted() override { (void)pump_.idle(); }
    void answerNextMessage(std::function<void()> whileUp) override {
        whileUp_ = std::move(whileUp);
    }
    int messagesShown() const override { return shown_; }
    void destroy() override { window_.pageClosing(); }

private:
    bool answerIfShown() {
        const auto& told = web::scripted::told;
        for (; seen_ < told.size(); ++seen_) {
            if (told[seen_].starts_with(R"({"op":"message")")) {
                ++shown_;
                // The return below skips the loop's increment; without this step the next wait
                // would count and answer the same box again.
                ++seen_;
                if (whileUp_) {
                    // Emptied before the call, so it serves one box and may itself set a
                    // successor.
                    auto whileUp = std::move(whileUp_);
                    whileUp_ = nullptr;
                    whileUp();
                    (void)pump_.idle();
                }
                window_.messageAnswered();
                return true;
            }
        }
        return false;
    }

    // Declared before the window built on it, hence destroyed after it.
    web::WebEventPump pump_;
    web::WebWindow window_{pump_};
    std::function<void()> whileUp_;
    std::size_t seen_ = 0;
    int shown_ = 0;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Web, WindowOperationsContract, WebHarness);

}  // namespace dm::testkit
