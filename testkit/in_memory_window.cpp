/*
 * Runs a window's controls, events and waiting without a screen. Operations and user actions pass
 * the check in usable, then go to the control model or to the event handler. Queued events and
 * timers all run through dispatchOne, which the message loop and the pump functions call with
 * different deadlines. Since handlers run inside those calls and may pump again themselves,
 * dispatching can nest. Only the event queue is guarded by the lock; the controls and timers
 * belong to the thread that constructed the window.
 */
#include "in_memory_window.hpp"

#include <algorithm>

namespace dm::testkit {

InMemoryWindow::InMemoryWindow(TestClock::Kind time)
    : windowThread_(std::this_thread::get_id()),
      controls_([this](Control box) {
          // Counted before the event is raised, so a handler that sets the text again finds its
          // own change already included.
          ++textChanges_[indexOf(box)];
          raise(WindowEvent::textChanged, box);
      }),
      clock_(time) {}

InMemoryWindow::~InMemoryWindow() = default;

void InMemoryWindow::setEventHandler(EventHandler handler) { handler_ = std::move(handler); }

void InMemoryWindow::answerMessagesWith(MessageAnswer answer) { answer_ = std::move(answer); }

void InMemoryWindow::create() {
    exists_ = true;
    raise(WindowEvent::created);
}

void InMemoryWindow::destroy() {
    if (!exists_) {
        return;
    }
    // Raised while exists_ is still true, so that the handler's calls on the controls pass usable.
    raise(WindowEvent::aboutToBeDestroyed);
    exists_ = false;
    requestQuit();
}

bool InMemoryWindow::click(Control button) {
    if (!usable() || !enabled(button) || !controls_.shown(button)) {
        return false;
    }
    raise(WindowEvent::clicked, button);
    return true;
}

void InMemoryWindow::userEdit(Control box, const Text& text) {
    // Without a screen, a user's edit and the logic's setText change a box
    // alike: one text-changed event each.
    setText(box, text);
}

void InMemoryWindow::dropDown(Control box) {
    if (usable()) {
        raise(WindowEvent::listAboutToDropDown, box);
    }
}

void InMemoryWindow::choose(Control box, std::int32_t index) {
    if (!usable()) {
        return;
    }
    raise(WindowEvent::listAboutToDropDown, box);
    // Checked after the drop-down event, whose handler may have refilled the list. Without the
    // check, selectItem would turn an index past the end into the last entry and a choice would be
    // reported.
    if (index < 0 || index >= controls_.itemCount(box)) {
        return;  // nothing to confirm: the list closes without a choice
    }
    controls_.selectItem(box, index);
    raise(WindowEvent::itemChosen, box);
}

void InMemoryWindow::setChecked(Control checkBox, bool checked) {
    if (usable()) {
        controls_.setChecked(checkBox, checked);
    }
}

std::size_t InMemoryWindow::pumpCallsOf(std::chrono::nanoseconds wait) const {
    return static_cast<std::size_t>(std::count(pumpDurations_.begin(), pumpDurations_.end(), wait));
}

// Each operation is the model's, on the window thread while the window
// exists; any other call is counted and does nothing.

void InMemoryWindow::setText(Control box, const Text& text) {
    if (usable()) {
        controls_.setText(box, text);
    }
}

Text InMemoryWindow::getText(Control box) const {
    return usable() ? controls_.getText(box) : Text();
}

void InMemoryWindow::setCaption(Control button, const Text& caption) {
    if (usable()) {
        controls_.setCaption(button, caption);
    }
}

void InMemoryWindow::setEnabled(Control control, bool enabled) {
    if (usable()) {
        controls_.setEnabled(control, enabled);
    }
}

void InMemoryWindow::selectItem(Control box, std::int32_t index) {
    if (usable()) {
        controls_.selectItem(box, index);
    }
}

std::int32_t InMemoryWindow::selectedIndex(Control box) const {
    return usable() ? controls_.selectedIndex(box) : -1;
}

Text InMemoryWindow::itemText(Control box, std::int32_t index) const {
    return usable() ? controls_.itemText(box, index) : Text();
}

std::int32_t InMemoryWindow::itemValue(Control box, std::int32_t index) const {
    return usable() ? controls_.itemValue(box, index) : -1;
}

void InMemoryWindow::clearItems(Control box) {
    if (usable()) {
        controls_.clearItems(box);
    }
}

std::int32_t InMemoryWindow::addItem(Control box, const Text& text, std::int32_t value) {
    return usable() ? controls_.addItem(box, text, value) : -1;
}

void InMemoryWindow::showMessage(const Text& text) {
    if (!usable()) {
        return;
    }
    // Stored before the answer runs, so the callback already finds its message in the list.
    messages_.push_back(text);
    if (answer_) {
        answer_(text);
    }
}

void InMemoryWindow::pumpFor(std::chrono::nanoseconds duration, const std::function<bool()>& done) {
    // Recorded even if the wait ends at once, because done already holds or the duration is zero;
    // in both cases nothing is dispatched.
    pumpDurations_.push_back(duration);
    const auto finished = [&done] { return done && done(); };
    if (finished() || duration <= Time::zero()) {
        return;
    }
    const Time until = clock_.now() + duration;
    while (dispatchOne(until)) {
        if (finished()) {
            return;
        }
    }
}

void InMemoryWindow::post(std::function<void()> call) {
    schedule(std::chrono::milliseconds(0), std::move(call));
}

std::unique_ptr<PumpTimer> InMemoryWindow::makeTimer(std::function<void()> fired) {
    return timers_.makeTimer(std::move(fired));
}

void InMemoryWindow::schedule(std::chrono::nanoseconds delay, std::function<void()> event) {
    {
        const std::lock_guard<std::mutex> lock(queueLock_);
        // The sequence number breaks ties: two events due at 10 ms get the keys (10, 0) and (10,
        // 1) and run in the order they were queued. The clock is read under the same lock, so the
        // numbers follow the order of the readings.
        queue_.emplace(std::make_pair(clock_.now() + delay, nextSequence_++), std::move(event));
    }
    queueChanged_.notify_all();
}

void InMemoryWindow::requestQuit() {
    quitRequested_ = true;
    queueChanged_.notify_all();
}

int InMemoryWindow::runMessageLoop() {
    while (!quitRequested_) {
        // dispatchOne does not look at the quit flag, so the 50 ms slice bounds how long an idle
        // loop goes on before it sees a request.
        dispatchOne(clock_.now() + std::chrono::milliseconds(50));
    }
    return 0;
}

void InMemoryWindow::runPending() {
    while (dispatchOne(clock_.now())) {
    }
}

bool InMemoryWindow::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const Time until = clock_.now() + limit;
    // In steps, so that a condition another thread makes true is seen too.
    while (!done()) {
        // With a limit of 12 ms and nothing queued, the steps end at 5, 10 and 12 ms. The
        // condition is asked once more at the limit, as it may have become true during the last
        // step.
        if (!dispatchOne(std::min(until, clock_.now() + std::chrono::milliseconds(5))) &&
            clock_.now() >= until) {
            return done();
        }
    }
    return true;
}

bool InMemoryWindow::usable() const {
    // The thread is checked first: the counter for other threads is atomic, while
    // touchesAfterDestroy_ is a plain int that only the window thread may change.
    if (std::this_thread::get_id() != windowThread_) {
        ++offThreadCalls_;
        return false;
    }
    if (!exists_) {
        ++touchesAfterDestroy_;
        return false;
    }
    return true;
}

void InMemoryWindow::raise(WindowEvent event, std::optional<Control> control) {
    if (handler_) {
        handler_(event, control);
    }
}

bool InMemoryWindow::dispatchOne(Time until) {
    std::function<void()> event;
    {
        std::unique_lock<std::mutex> lock(queueLock_);
        while (true) {
            const Time now = clock_.now();
            const std::optional<Time> timerDue = timers_.nextDue();
            // An event and a timer due at the same moment run in that order, the event first.
            const bool eventFirst =
                !queue_.empty() && (!timerDue || queue_.begin()->first.first <= *timerDue);
            const std::optional<Time> next =
                eventFirst ? std::optional<Time>(queue_.begin()->first.first) : timerDue;
            // Tested before the deadline, so that work due exactly at `until` still runs;
            // runPending, which passes the current time, depends on this.
            if (next && *next <= now) {
                if (eventFirst) {
                    event = std::move(queue_.begin()->second);
                    queue_.erase(queue_.begin());
                }
                break;
            }
            if (now >= until) {
                return false;
            }
            const Time wakeAt = next ? std::min(until, *next) : until;
            // On a virtual clock, with work due at 30 ms and a deadline of 100 ms, the clock jumps
            // to 30 and the next round finds the work due.
            if (clock_.isVirtual()) {
                clock_.advanceTo(wakeAt);
                continue;
            }
            // Releases the lock while waiting. After any wake-up the loop works out the earliest
            // due time anew, since another thread may have queued something sooner.
            queueChanged_.wait_until(
                lock, std::chrono::steady_clock::time_point(
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(wakeAt)));
        }
    }
    // Runs after the lock is released, because an event may call schedule, which takes the same
    // non-recursive mutex. An empty `event` means that a timer was due.
    if (event) {
        event();
    } else {
        timers_.runDue(clock_.now());
    }
    return true;
}

}  // namespace dm::testkit
