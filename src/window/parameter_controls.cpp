/*
 * Moves the parameters between the window's controls and the link's records, with
 * parameterControls naming the control for each field in both directions.
 */
#include "window/parameter_controls.hpp"

#include <algorithm>

namespace dm {

void applyParameterRecord(WindowOperations& window, const ParameterRecord& record) {
    // Caps the count at the table's size. With presentFields 3 the loop sets COM1 baud, COM1
    // parity and COM2 baud and leaves the other seven controls alone.
    const std::size_t present = std::min(record.presentFields, parameterCount);
    for (std::size_t field = 0; field < present; ++field) {
        const Control control = parameterControls[field];
        if (field < comboFieldCount) {
            window.selectItem(control, vocabularyIndexOf(record, field));
        } else {
            window.setText(control,
                           field == comboFieldCount ? record.timeout : record.pollInterval);
        }
    }
}

ParameterTexts collectParameterTexts(const WindowOperations& window) {
    ParameterTexts texts;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const Control control = parameterControls[field];
        // Only the selected list entry counts; nothing selected gives "".
        texts[field] = field < comboFieldCount
                           ? window.itemText(control, window.selectedIndex(control))
                           : window.getText(control);
    }
    return texts;
}

}  // namespace dm
