#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace dm {

// The controls of the main window, named as the window names them.
enum class Control {
#define DM_CONTROL(name) name,
#include "window/controls.def"
#undef DM_CONTROL
};

inline constexpr std::size_t controlCount = 0
#define DM_CONTROL(name) +1  // NOLINT(bugprone-macro-parentheses): a sum, term by term
#include "window/controls.def"
#undef DM_CONTROL
    ;

// The events that have handlers. `created` and `aboutToBeDestroyed` belong to
// the window itself and carry no control.
enum class WindowEvent {
    created,
    aboutToBeDestroyed,
    clicked,
    textChanged,
    listAboutToDropDown,
    itemChosen,
};

// The control's name in UTF-8, as the source spells it.
std::string_view controlName(Control control);

constexpr std::size_t indexOf(Control control) { return static_cast<std::size_t>(control); }

}  // namespace dm
