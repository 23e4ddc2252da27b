/*
 * Stands in for the main window without drawing anything: it keeps each control's text, items,
 * selection and enabled state in memory. The program's logic reads and writes that state through
 * the setters and getters, while click, dropDown and choose play the user and raise the events a
 * real window would. Two conditions govern it: exists_ holds between create and destroy, and
 * windowExists also turns false once closing is requested. User actions check the second, the
 * state methods the first, so the logic can still tidy up after Ctrl+C.
 */
#include "headless_window.hpp"

#include <algorithm>

#include "window/layout_table.hpp"

namespace dm::cli {

// Starts the controls from the layout table, with its texts, list entries and selections, before
// the window exists.
HeadlessWindow::HeadlessWindow(const std::atomic<bool>& closeRequest)
    : closeRequest_(closeRequest), controls_(controlCount) {
    for (const ControlLayout& layout : mainWindowControls()) {
        ControlState& control = state(layout.control);
        control.text = Text(layout.text);
        control.enabled = layout.enabled;
        for (const ListEntry& entry : layout.entries) {
            control.items.emplace_back(Text(entry.text), entry.value);
        }
        control.selected = layout.initialSelection;
    }
}

void HeadlessWindow::create() {
    // Set before the event, because the setters ignore calls while it is false and the handler may
    // fill controls.
    exists_ = true;
    raise(WindowEvent::created);
}

void HeadlessWindow::destroy() {
    if (!exists_) {
        return;
    }
    // The handler stops the reply watcher; it must run even after Ctrl+C.
    raise(WindowEvent::aboutToBeDestroyed);
    // Cleared only after the event, so that the handler can still use the controls; a second
    // destroy then does nothing.
    exists_ = false;
}

// A disabled button refuses the click, as it would a user's. True means that the event was raised,
// not that the handler succeeded.
bool HeadlessWindow::click(Control button) {
    if (!windowExists() || !state(button).enabled) {
        return false;
    }
    raise(WindowEvent::clicked, button);
    return true;
}

void HeadlessWindow::dropDown(Control box) {
    if (windowExists()) {
        raise(WindowEvent::listAboutToDropDown, box);
    }
}

bool HeadlessWindow::choose(Control box, std::int32_t index) {
    // Dropping the list down comes first, because its handler may refill the items; the index is
    // checked against the list as it is afterwards.
    dropDown(box);
    if (!windowExists() || index < 0 || index >= itemCount(box)) {
        return false;
    }
    state(box).selected = index;
    raise(WindowEvent::itemChosen, box);
    return true;
}

std::int32_t HeadlessWindow::itemCount(Control box) const {
    return static_cast<std::int32_t>(state(box).items.size());
}

void HeadlessWindow::setText(Control box, const Text& text) {
    if (!exists_) {
        return;
    }
    state(box).text = text;
    // The callbacks run before textChanged is raised, so they see the text ahead of any reaction
    // to it.
    if (box == Control::发送数据文本框 && commandShown_) {
        commandShown_(text);
    }
    // Clearing the box does not count as a reply. The counter rises even when no callback is set.
    if (box == Control::接收数据文本框 && !text.empty()) {
        ++repliesShown_;
        if (replyShown_) {
            replyShown_(text);
        }
    }
    raise(WindowEvent::textChanged, box);
}

Text HeadlessWindow::getText(Control box) const { return exists_ ? state(box).text : Text(); }

// Shares the text field with setText but raises no event.
void HeadlessWindow::setCaption(Control button, const Text& caption) {
    if (exists_) {
        state(button).text = caption;
    }
}

void HeadlessWindow::setEnabled(Control control, bool enabled) {
    if (exists_) {
        state(control).enabled = enabled;
    }
}

void HeadlessWindow::selectItem(Control box, std::int32_t index) {
    if (!exists_) {
        return;
    }
    ControlState& control = state(box);
    const auto count = static_cast<std::int32_t>(control.items.size());
    // Clamped to the list: with three items, index 7 selects 2, and a negative index or an empty
    // list selects nothing, -1. Unlike choose, this raises no event.
    control.selected = (count == 0 || index < 0) ? -1 : std::min(index, count - 1);
}

std::int32_t HeadlessWindow::selectedIndex(Control box) const {
    return exists_ ? state(box).selected : -1;
}

Text HeadlessWindow::itemText(Control box, std::int32_t index) const {
    if (!exists_ || index < 0 || index >= itemCount(box)) {
        return {};
    }
    return state(box).items[static_cast<std::size_t>(index)].first;
}

std::int32_t HeadlessWindow::itemValue(Control box, std::int32_t index) const {
    if (!exists_ || index < 0 || index >= itemCount(box)) {
        return -1;
    }
    return state(box).items[static_cast<std::size_t>(index)].second;
}

// The selection goes with the items, since an old index would point past the emptied list.
void HeadlessWindow::clearItems(Control box) {
    if (exists_) {
        state(box).items.clear();
        state(box).selected = -1;
    }
}

// Returns the new item's index, or -1 without a window; the selection stays as it was.
std::int32_t HeadlessWindow::addItem(Control box, const Text& text, std::int32_t value) {
    if (!exists_) {
        return -1;
    }
    state(box).items.emplace_back(text, value);
    return itemCount(box) - 1;
}

void HeadlessWindow::showMessage(const Text& text) {
    // Nobody has to answer it: the box is gone as soon as it is told.
    if (exists_ && message_) {
        message_(text);
    }
}

bool HeadlessWindow::windowExists() const { return exists_ && !closeRequest_.load(); }

void HeadlessWindow::raise(WindowEvent event, std::optional<Control> control) {
    if (events_) {
        events_(event, control);
    }
}

}  // namespace dm::cli
