/*
 * Keeps one state record per control in a vector indexed by the control, filled from the layout
 * table at construction and then changed by the window operations. Only setText calls back to the
 * owner; the other setters change the record silently. List reads go through itemAt, which turns a
 * bad index into a null pointer, so the callers answer with a default instead of failing.
 */
#include "window/control_model.hpp"

#include <algorithm>

#include "window/layout_table.hpp"

namespace dm {

ControlModel::ControlModel(TextChanged textChanged)
    : controls_(controlCount), textChanged_(std::move(textChanged)) {
    // Texts are written straight into the records, so building the model raises no text-changed
    // event.
    for (const ControlLayout& layout : mainWindowControls()) {
        ControlState& state = stateOf(layout.control);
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

void ControlModel::setText(Control box, const Text& text) {
    stateOf(box).text = text;
    // Raised for an unchanged text too, and again when the handler sets the
    // box once more: the range guard of the numeric boxes relies on both.
    if (textChanged_) {
        // Runs inside setText, so a handler that sets the same box recurses and must itself stop
        // doing so at some point.
        textChanged_(box);
    }
}

Text ControlModel::getText(Control box) const { return state(box).text; }

void ControlModel::setCaption(Control button, const Text& caption) {
    stateOf(button).text = caption;
}

void ControlModel::setEnabled(Control control, bool enabled) { stateOf(control).enabled = enabled; }

void ControlModel::selectItem(Control box, std::int32_t index) {
    // With three entries, index 7 selects 2 and index -1 selects none; the empty list is tested
    // first because count - 1 would be -1.
    const std::int32_t count = itemCount(box);
    // Above the list: its last entry; below it, or on an empty list: none.
    stateOf(box).selected = count == 0 || index < 0 ? -1 : std::min(index, count - 1);
}

std::int32_t ControlModel::selectedIndex(Control box) const { return state(box).selected; }

Text ControlModel::itemText(Control box, std::int32_t index) const {
    const ListItem* item = itemAt(box, index);
    return item != nullptr ? item->first : Text();
}

// An entry may itself hold -1, so the result alone does not prove that the index was bad.
std::int32_t ControlModel::itemValue(Control box, std::int32_t index) const {
    const ListItem* item = itemAt(box, index);
    return item != nullptr ? item->second : -1;
}

void ControlModel::clearItems(Control box) {
    ControlState& list = stateOf(box);
    list.items.clear();
    // The old index would otherwise point past the emptied list.
    list.selected = -1;
}

// Appends and returns the new entry's 0-based index; the selection stays as it was.
std::int32_t ControlModel::addItem(Control box, const Text& text, std::int32_t value) {
    auto& items = stateOf(box).items;
    items.emplace_back(text, value);
    return static_cast<std::int32_t>(items.size()) - 1;
}

void ControlModel::setChecked(Control checkBox, bool checked) {
    stateOf(checkBox).checked = checked;
}

const ControlModel::ControlState& ControlModel::state(Control control) const {
    return controls_[indexOf(control)];
}

std::int32_t ControlModel::itemCount(Control box) const {
    return static_cast<std::int32_t>(state(box).items.size());
}

bool ControlModel::shown(Control control) const {
    const ControlLayout& layout = layoutOf(control);
    // A hidden frame hides its controls without touching their own flags, so they reappear with
    // it; only the direct parent is consulted.
    return state(control).visible && (!layout.parent || state(*layout.parent).visible);
}

ControlModel::ControlState& ControlModel::stateOf(Control control) {
    return controls_[indexOf(control)];
}

// The pointer leads into the box's own list and holds only until entries are added or cleared.
const ControlModel::ListItem* ControlModel::itemAt(Control box, std::int32_t index) const {
    const auto& items = state(box).items;
    if (index < 0 || index >= static_cast<std::int32_t>(items.size())) {
        return nullptr;
    }
    return &items[static_cast<std::size_t>(index)];
}

}  // namespace dm
