#pragma once

#include <array>
#include <optional>

#include "link/command_protocol.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The control of each parameter, in the order of parameterTable: a combo box
// for a baud or a parity, an edit box for a number. Between exchanges the
// parameters live in these controls.
inline constexpr std::array<Control, parameterCount> parameterControls = {
    Control::COM1波特率组合框, Control::COM1校验位组合框, Control::COM2波特率组合框,
    Control::COM2校验位组合框, Control::COM3波特率组合框, Control::COM3校验位组合框,
    Control::COM4波特率组合框, Control::COM4校验位组合框, Control::超时时间编辑框,
    Control::轮询间隔编辑框};

// The limits of the number parameter that the box holds; none for any other
// control.
[[nodiscard]] std::optional<NumberLimits> numberLimitsOf(Control box);

// Sets the fields the record carries, in wire order; the controls of missing
// fields keep their values.
void applyParameterRecord(WindowOperations& window, const ParameterRecord& record);
[[nodiscard]] ParameterTexts collectParameterTexts(const WindowOperations& window);

}  // namespace dm
