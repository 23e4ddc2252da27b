#include "in_memory_window.hpp"

#include <algorithm>

#include "window/layout_table.hpp"

namespace dm::testkit {

InMemoryWindow::InMemoryWindow() : windowThread_(std::this_thread::get_id()) {
    controls_.resize(controlCount);
    for (const ControlLayout& layout : mainWindowControls()) {
        ControlState& state = controls_[indexOf(layout.control)];
        state.text = Text(layout.text);
        state.enabled = layout.enabled;
        state.visible = layout.visible;
        state.checked = layout.checked;
        for (const ListEntry& entry : layout.entries) {
            state.items.emplace_back(Text(entry.text), entry.value);
        }
        state.selected = layout.initialSelection;
    }
}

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
    raise(WindowEvent::aboutToBeDestroyed);
    exists_ = false;
    requestQuit();
}

bool InMemoryWindow::click(Control button) {
    if (!usable() || !enabled(button) || !effectivelyVisible(button)) {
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
    ControlState& state = controls_[indexOf(box)];
    if (index < 0 || index >= static_cast<std::int32_t>(state.items.size())) {
        return;  // nothing to confirm: the list closes without a choice
    }
    state.selected = index;
    raise(WindowEvent::itemChosen, box);
}

void InMemoryWindow::setChecked(Control checkBox, bool checked) {
    if (usable()) {
        controls_[indexOf(checkBox)].checked = checked;
    }
}

const InMemoryWindow::ControlState& InMemoryWindow::state(Control control) const {
    return controls_[indexOf(control)];
}

std::size_t InMemoryWindow::pumpCallsOf(std::chrono::milliseconds wait) const {
    const std::int64_t due = -wait.count() * 10000;
    return static_cast<std::size_t>(std::count(pumpDueTimes_.begin(), pumpDueTimes_.end(), due));
}

void InMemoryWindow::setText(Control box, const Text& text) {
    if (!usable()) {
        return;
    }
    controls_[indexOf(box)].text = text;
    ++controls_[indexOf(box)].textChangedEvents;
    raise(WindowEvent::textChanged, box);
}

Text InMemoryWindow::getText(Control box) const {
    return usable() ? controls_[indexOf(box)].text : Text();
}

void InMemoryWindow::setCaption(Control button, const Text& caption) {
    if (usable()) {
        controls_[indexOf(button)].text = caption;
    }
}

void InMemoryWindow::setEnabled(Control control, bool enabled) {
    if (usable()) {
        controls_[indexOf(control)].enabled = enabled;
    }
}

void InMemoryWindow::selectItem(Control box, std::int32_t index) {
    if (!usable()) {
        return;
    }
    ControlState& state = controls_[indexOf(box)];
    const auto count = static_cast<std::int32_t>(state.items.size());
    if (count == 0 || index < 0) {
        state.selected = -1;
    } else {
        state.selected = std::min(index, count - 1);
    }
}

std::int32_t InMemoryWindow::selectedIndex(Control box) const {
    return usable() ? controls_[indexOf(box)].selected : -1;
}

Text InMemoryWindow::itemText(Control box, std::int32_t index) const {
    if (!usable()) {
        return {};
    }
    const auto& items = controls_[indexOf(box)].items;
    if (index < 0 || index >= static_cast<std::int32_t>(items.size())) {
        return {};
    }
    return items[static_cast<std::size_t>(index)].first;
}

std::int32_t InMemoryWindow::itemValue(Control box, std::int32_t index) const {
    if (!usable()) {
        return -1;
    }
    const auto& items = controls_[indexOf(box)].items;
    if (index < 0 || index >= static_cast<std::int32_t>(items.size())) {
        return -1;
    }
    return items[static_cast<std::size_t>(index)].second;
}

void InMemoryWindow::clearItems(Control box) {
    if (usable()) {
        controls_[indexOf(box)].items.clear();
        controls_[indexOf(box)].selected = -1;
    }
}

std::int32_t InMemoryWindow::addItem(Control box, const Text& text, std::int32_t value) {
    if (!usable()) {
        return -1;
    }
    auto& items = controls_[indexOf(box)].items;
    items.emplace_back(text, value);
    return static_cast<std::int32_t>(items.size()) - 1;
}

void InMemoryWindow::showMessage(const Text& text) {
    if (!usable()) {
        return;
    }
    messages_.push_back(text);
    if (answer_) {
        answer_(text);
    }
}

void InMemoryWindow::pumpUntilDue(std::int64_t dueTime100ns) {
    pumpDueTimes_.push_back(dueTime100ns);
    if (dueTime100ns >= 0) {
        return;  // an absolute time long past: already due
    }
    const auto until = Clock::now() + std::chrono::nanoseconds(-dueTime100ns * 100);
    while (dispatchOne(until)) {
    }
}

void InMemoryWindow::post(std::function<void()> call) {
    schedule(std::chrono::milliseconds(0), std::move(call));
}

void InMemoryWindow::schedule(std::chrono::milliseconds delay, std::function<void()> event) {
    {
        const std::lock_guard<std::mutex> lock(queueLock_);
        queue_.emplace(std::make_pair(Clock::now() + delay, nextSequence_++), std::move(event));
    }
    queueChanged_.notify_all();
}

void InMemoryWindow::requestQuit() {
    quitRequested_ = true;
    queueChanged_.notify_all();
}

int InMemoryWindow::runMessageLoop() {
    while (!quitRequested_) {
        dispatchOne(Clock::now() + std::chrono::milliseconds(50));
    }
    return 0;
}

void InMemoryWindow::pumpFor(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    while (dispatchOne(until)) {
    }
}

bool InMemoryWindow::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (!dispatchOne(std::min(until, Clock::now() + std::chrono::milliseconds(5))) &&
            Clock::now() >= until) {
            return done();
        }
    }
    return true;
}

bool InMemoryWindow::usable() const {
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

bool InMemoryWindow::effectivelyVisible(Control control) const {
    const ControlLayout& layout = layoutOf(control);
    if (!state(control).visible) {
        return false;
    }
    return !layout.parent || state(*layout.parent).visible;
}

bool InMemoryWindow::dispatchOne(Clock::time_point until) {
    std::function<void()> event;
    {
        std::unique_lock<std::mutex> lock(queueLock_);
        while (true) {
            const auto now = Clock::now();
            if (!queue_.empty() && queue_.begin()->first.first <= now) {
                event = std::move(queue_.begin()->second);
                queue_.erase(queue_.begin());
                break;
            }
            if (now >= until) {
                return false;
            }
            auto wakeAt = until;
            if (!queue_.empty()) {
                wakeAt = std::min(wakeAt, queue_.begin()->first.first);
            }
            queueChanged_.wait_until(lock, wakeAt);
        }
    }
    event();
    return true;
}

}  // namespace dm::testkit
