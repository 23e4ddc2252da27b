#pragma once

#include <array>
#include <cstdint>

#include "support/text.hpp"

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

// The ten parameters in wire order: baud and parity of the device's COM1 to
// COM4, then timeout, then poll interval. The first eight name a vocabulary
// entry each (the window's combo boxes), the last two are texts.
inline constexpr std::size_t comboFieldCount = 8;

// The last two, the timeout and the poll interval, are whole numbers within
// these, as the window's range guard keeps them.
inline constexpr std::int32_t numberFieldMinimum = 0;
inline constexpr std::int32_t numberFieldMaximum = 10000;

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

// Field 0..7's vocabulary index; -1 for the two text fields.
std::int32_t vocabularyIndexOf(const ParameterRecord& record, std::size_t field);
// The record in the write direction: each index as its entry's text ("" for
// none), the two texts as they came. Fields the reply did not carry are "".
ParameterTexts textsOf(const ParameterRecord& record);

}  // namespace dm
