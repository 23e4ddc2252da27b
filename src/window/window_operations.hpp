#pragma once

#include <cstdint>

#include "support/text.hpp"
#include "window/controls.hpp"

namespace dm {

// The only way the logic touches the window. Every call comes from the window
// thread, except windowExists, which any thread may call. Implementations keep
// these rules:
// - setText replaces the whole text, raises the box's text-changed event
//   exactly once (also for an unchanged text, also nested inside that box's
//   own handler), and reads back byte for byte.
// - selectItem: 0..count-1 selects, count or more selects the last entry,
//   -1 or less clears; an empty list stays unselected. Raises no event.
// - itemText / itemValue outside 0..count-1 give "" / -1.
// - clearItems and addItem raise no event; addItem gives the new index or -1.
// - showMessage is task-modal: it returns once the user has answered, while
//   received bytes go on being handled.
class WindowOperations {
public:
    virtual ~WindowOperations() = default;

    virtual void setText(Control box, const Text& text) = 0;
    virtual Text getText(Control box) const = 0;
    virtual void setCaption(Control button, const Text& caption) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual void selectItem(Control box, std::int32_t index) = 0;
    virtual std::int32_t selectedIndex(Control box) const = 0;
    virtual Text itemText(Control box, std::int32_t index) const = 0;
    virtual std::int32_t itemValue(Control box, std::int32_t index) const = 0;
    virtual void clearItems(Control box) = 0;
    virtual std::int32_t addItem(Control box, const Text& text, std::int32_t value) = 0;
    virtual void showMessage(const Text& text) = 0;
    virtual bool windowExists() const = 0;
};

}  // namespace dm
