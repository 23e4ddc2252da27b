#pragma once

#include <array>
#include <cstddef>

// The characters of Windows code page 936, generated at build time from
// tools/gbk_table/cp936.bin. A 0 marks a code that has no character.
namespace dm::gbk_table {

inline constexpr unsigned firstUpperSingleByte = 0x80;
inline constexpr std::size_t singleByteCount = 128;  // 0x80 to 0xFF
inline constexpr unsigned firstLead = 0x81;
inline constexpr unsigned lastLead = 0xFE;
inline constexpr std::size_t leadCount = lastLead - firstLead + 1;
inline constexpr std::size_t trailCount = 190;  // 0x40 to 0x7E, 0x80 to 0xFE

// Bytes that are a lead byte have 0 here: they start a double-byte code.
extern const std::array<char16_t, singleByteCount> upperSingleBytes;
// By (lead - firstLead) * trailCount + the trail's place among the trail bytes.
extern const std::array<char16_t, leadCount * trailCount> doubleBytes;

}  // namespace dm::gbk_table
