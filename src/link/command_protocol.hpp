#pragma once

#include <array>
#include <cstdint>

#include "support/text.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm {

// Head of every command.
inline constexpr TextView commandPrefix = "+++@@@AAA=";

namespace command {
inline constexpr TextView enterSetting = "+++@@@AAA=setting\r\n";
inline constexpr TextView versionQuery = "+++@@@AAA=Ver\r\n";
inline constexpr TextView readParameters = "+++@@@AAA=?\r\n";
inline constexpr TextView backToWorking = "+++@@@AAA=working\r\n";
inline constexpr TextView lineEnd = "\r\n";
}  // namespace command

inline constexpr std::array<TextView, 9> baudVocabulary = {
    "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
inline constexpr std::array<TextView, 3> parityVocabulary = {"none", "odd", "even"};

inline constexpr std::size_t parameterCount = 10;

// The ten parameters' controls in wire order: baud and parity of the device's
// COM1 to COM4, then timeout, then poll interval.
inline constexpr std::array<Control, parameterCount> parameterControls = {
    Control::COM1波特率组合框, Control::COM1校验位组合框, Control::COM2波特率组合框,
    Control::COM2校验位组合框, Control::COM3波特率组合框, Control::COM3校验位组合框,
    Control::COM4波特率组合框, Control::COM4校验位组合框, Control::超时时间编辑框,
    Control::轮询间隔编辑框};
// The first eight are combo boxes (a vocabulary entry each), the last two
// edit boxes.
inline constexpr std::size_t comboFieldCount = 8;

// A parameter reply taken apart, in the read direction: vocabulary indices
// (-1 for no match) and the two texts as they came. `presentFields` counts
// how many of the ten fields, in wire order, the reply carried.
struct ParameterRecord {
    std::int32_t port1Baud = -1;
    std::int32_t port1Parity = -1;
    std::int32_t port2Baud = -1;
    std::int32_t port2Parity = -1;
    std::int32_t port3Baud = -1;
    std::int32_t port3Parity = -1;
    std::int32_t port4Baud = -1;
    std::int32_t port4Parity = -1;
    Text timeout;
    Text pollInterval;
    std::size_t presentFields = 0;
};

// The ten write-direction texts in wire order.
using ParameterTexts = std::array<Text, parameterCount>;

bool isSettingReply(TextView reply);
bool isParameterReply(TextView reply);
// Items are cut at "," up to the first line end after the prefix; what
// follows it is no part of the parameters.
ParameterRecord parseParameterReply(TextView reply);
Text buildWriteCommand(const ParameterTexts& texts);

// Sets the fields the record carries, in wire order; the controls of missing
// fields keep their values.
void applyParameterRecord(WindowOperations& window, const ParameterRecord& record);
ParameterTexts collectParameterTexts(const WindowOperations& window);

}  // namespace dm
