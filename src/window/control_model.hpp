#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "support/text.hpp"
#include "window/controls.hpp"

namespace dm {

// The main window's controls without a screen: the state of every control of
// the layout table and the window operations on it, under the rules that
// WindowOperations states. A window that has no screen is built on it and
// adds only what is its own: its lifetime, its message boxes, where its events
// go and what its user does.
class ControlModel {
public:
    using ListItem = std::pair<Text, std::int32_t>;  // an entry's text and value

    struct ControlState {
        Text text;  // edit text, caption or label text
        bool enabled = true;
        bool visible = true;  // its own state; see `shown`
        bool checked = false;
        std::vector<ListItem> items;
        std::int32_t selected = -1;
    };

    // The box's text-changed event, raised once by every setText with the new
    // text already in place; it may set the same box again, nested.
    using TextChanged = std::function<void(Control box)>;

    // Every control as the layout table makes it.
    explicit ControlModel(TextChanged textChanged);

    // The window operations on the controls.
    void setText(Control box, const Text& text);
    [[nodiscard]] Text getText(Control box) const;
    void setCaption(Control button, const Text& caption);
    void setEnabled(Control control, bool enabled);
    void selectItem(Control box, std::int32_t index);
    [[nodiscard]] std::int32_t selectedIndex(Control box) const;
    [[nodiscard]] Text itemText(Control box, std::int32_t index) const;
    [[nodiscard]] std::int32_t itemValue(Control box, std::int32_t index) const;
    void clearItems(Control box);
    [[nodiscard]] std::int32_t addItem(Control box, const Text& text, std::int32_t value);

    // What only the user changes: no operation reaches the check box.
    void setChecked(Control checkBox, bool checked);

    [[nodiscard]] const ControlState& state(Control control) const;
    [[nodiscard]] std::int32_t itemCount(Control box) const;
    // Seen on the window: visible itself and, inside a frame, the frame too.
    [[nodiscard]] bool shown(Control control) const;

private:
    ControlState& stateOf(Control control);
    // The entry at `index`, or none outside 0..count-1.
    [[nodiscard]] const ListItem* itemAt(Control box, std::int32_t index) const;

    std::vector<ControlState> controls_;
    TextChanged textChanged_;
};

}  // namespace dm
