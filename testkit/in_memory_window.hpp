#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/event_pump.hpp"
#include "support/timer_queue.hpp"
#include "test_clock.hpp"
#include "window/control_model.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm::testkit {

// A window without a screen: the controls of the layout table held by the
// core's ControlModel, which keeps the rules of the operations, and around
// them what a test needs: an event queue on the thread that created it (the
// window thread), which is also the event pump with its timers, the user's
// actions and inspection.
//
// The queue and the timers run on the window's TestClock, which its counter()
// reads too. On a virtual clock (the default) an idle pump jumps to the next
// due event, so every wait costs only the processor time of what it
// dispatches; a test whose events come from other threads asks for real time.
class InMemoryWindow final : public WindowOperations, public EventPump {
public:
    using ControlState = ControlModel::ControlState;

    using EventHandler = std::function<void(WindowEvent, std::optional<Control>)>;
    using MessageAnswer = std::function<void(const Text& message)>;

    explicit InMemoryWindow(TestClock::Kind time = TestClock::Kind::virtualTime);
    ~InMemoryWindow() override;
    InMemoryWindow(const InMemoryWindow&) = delete;
    InMemoryWindow& operator=(const InMemoryWindow&) = delete;

    // The clock of the queue and the timers, and a counter that reads it.
    [[nodiscard]] const TestClock& clock() const { return clock_; }
    [[nodiscard]] const PerformanceCounter& counter() const { return counter_; }

    // Where the window's events go (the program's event wiring).
    void setEventHandler(EventHandler handler);
    // Runs while a message box is up, before the user answers it; the box is
    // answered when it returns. Default: answered at once.
    void answerMessagesWith(MessageAnswer answer);

    // Lifecycle: create raises `created`; destroy raises `aboutToBeDestroyed`
    // while the controls still exist, then the controls are gone and a quit
    // request is posted.
    void create();
    void destroy();

    // The user's actions. Each raises what the real window would raise.
    bool click(Control button);  // false, and nothing raised, if disabled or not visible
    void userEdit(Control box, const Text& text);
    void dropDown(Control box);  // opens the list, then leaves it without a choice
    void choose(Control box, std::int32_t index);  // opens the list and confirms an entry
    // Ticks or clears a check box, as the user may have left it. Raises
    // nothing: no handler listens to the check box.
    void setChecked(Control checkBox, bool checked);

    // Inspection.
    const ControlState& state(Control control) const { return controls_.state(control); }
    // The text-changed events that setText and userEdit raised on `box`.
    int textChanges(Control box) const { return textChanges_[indexOf(box)]; }
    Text caption(Control control) const { return state(control).text; }
    bool enabled(Control control) const { return state(control).enabled; }
    const std::vector<Text>& messages() const { return messages_; }
    int touchesAfterDestroy() const { return touchesAfterDestroy_; }
    int offThreadCalls() const { return offThreadCalls_.load(); }
    // Every pumpFor call's duration, in call order.
    const std::vector<std::chrono::nanoseconds>& pumpDurations() const { return pumpDurations_; }
    std::size_t pumpCallsOf(std::chrono::nanoseconds wait) const;

    // Event queue. schedule and post may be called from any thread.
    void schedule(std::chrono::nanoseconds delay, std::function<void()> event);
    void requestQuit();
    bool quitRequested() const { return quitRequested_.load(); }
    // Dispatches events until a quit request; the message loop. Returns 0.
    int runMessageLoop();
    // Dispatches every event already due, without waiting for any.
    void runPending();
    // Dispatches events until `done` or the time limit; true if done.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // WindowOperations
    void setText(Control box, const Text& text) override;
    Text getText(Control box) const override;
    void setCaption(Control button, const Text& caption) override;
    void setEnabled(Control control, bool enabled) override;
    void selectItem(Control box, std::int32_t index) override;
    std::int32_t selectedIndex(Control box) const override;
    Text itemText(Control box, std::int32_t index) const override;
    std::int32_t itemValue(Control box, std::int32_t index) const override;
    void clearItems(Control box) override;
    std::int32_t addItem(Control box, const Text& text, std::int32_t value) override;
    void showMessage(const Text& text) override;
    bool windowExists() const override { return exists_.load(); }

    // EventPump
    void pumpFor(std::chrono::nanoseconds duration,
                 const std::function<bool()>& done = {}) override;
    void post(std::function<void()> call) override;
    [[nodiscard]] std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired) override;

private:
    using Time = TestClock::Time;

    // False (and counted) when the window is gone or the caller is not the
    // window thread: such a call must never happen.
    bool usable() const;
    void raise(WindowEvent event, std::optional<Control> control = std::nullopt);
    // Runs the earliest event or timer due by `until`, waiting (or, on a
    // virtual clock, jumping) to it. Returns false once `until` has passed
    // with nothing left due.
    bool dispatchOne(Time until);

    std::thread::id windowThread_;
    ControlModel controls_;
    std::array<int, controlCount> textChanges_{};
    EventHandler handler_;
    MessageAnswer answer_;
    std::vector<Text> messages_;
    std::vector<std::chrono::nanoseconds> pumpDurations_;
    std::atomic<bool> exists_{false};
    std::atomic<bool> quitRequested_{false};
    mutable int touchesAfterDestroy_ = 0;
    mutable std::atomic<int> offThreadCalls_{0};

    TestClock clock_;
    TestCounter counter_{clock_};
    TimerQueue timers_{[this] { return clock_.now(); }};  // the window thread's only

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::multimap<std::pair<Time, std::uint64_t>, std::function<void()>> queue_;
    std::uint64_t nextSequence_ = 0;
};

}  // namespace dm::testkit
