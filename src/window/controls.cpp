/*
 * Looks up a control's name in a table built from controls.def; an out-of-range index throws.
 */
#include "window/controls.hpp"

namespace dm {

std::string_view controlName(Control control) {
    static constexpr std::array<std::string_view, controlCount> names = {
#define DM_CONTROL(name) #name,
#include "window/controls.def"
#undef DM_CONTROL
    };
    return names.at(indexOf(control));
}

}  // namespace dm
