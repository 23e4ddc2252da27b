#include "window/parameter_controls.hpp"

#include <algorithm>

namespace dm {

std::optional<NumberLimits> numberLimitsOf(Control box) {
    const auto* found = std::find(parameterControls.begin(), parameterControls.end(), box);
    if (found == parameterControls.end()) {
        return std::nullopt;
    }
    const Parameter& parameter =
        parameterTable[static_cast<std::size_t>(found - parameterControls.begin())];
    return parameter.isNumber() ? std::optional(parameter.limits) : std::nullopt;
}

void applyParameterRecord(WindowOperations& window, const ParameterRecord& record) {
    const std::size_t present = std::min(record.presentFields, parameterCount);
    const ParameterTexts texts = textsOf(record);
    for (std::size_t field = 0; field < present; ++field) {
        const Control control = parameterControls[field];
        if (parameterTable[field].isNumber()) {
            window.setText(control, texts[field]);
        } else {
            window.selectItem(control, vocabularyIndexOf(record, field));
        }
    }
}

ParameterTexts collectParameterTexts(const WindowOperations& window) {
    ParameterTexts texts;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const Control control = parameterControls[field];
        // Only the selected list entry counts; nothing selected gives "".
        texts[field] = parameterTable[field].isNumber()
                           ? window.getText(control)
                           : window.itemText(control, window.selectedIndex(control));
    }
    return texts;
}

}  // namespace dm
