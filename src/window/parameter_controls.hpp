#pragma once

#include <array>

#include "link/command_protocol.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The ten parameters' controls in wire order: baud and parity of the device's
// COM1 to COM4, then timeout, then poll interval. Between exchanges the
// parameters live in these controls.
inline constexpr std::array<Control, parameterCount> parameterControls = {
    Control::COM1波特率组合框, Control::COM1校验位组合框, Control::COM2波特率组合框,
    Control::COM2校验位组合框, Control::COM3波特率组合框, Control::COM3校验位组合框,
    Control::COM4波特率组合框, Control::COM4校验位组合框, Control::超时时间编辑框,
    Control::轮询间隔编辑框};

// Sets the fields the record carries, in wire order; the controls of missing
// fields keep their values.
void applyParameterRecord(WindowOperations& window, const ParameterRecord& record);
ParameterTexts collectParameterTexts(const WindowOperations& window);

}  // namespace dm
