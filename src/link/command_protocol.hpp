#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "link/parameter_table.hpp"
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

// The instrument answers the setting command only this long after its
// power-up, while every lamp is lit.
inline constexpr std::chrono::milliseconds settingWindowAfterPowerUp{5000};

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
