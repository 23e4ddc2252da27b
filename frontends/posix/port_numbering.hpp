#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dm::posix {

// The COM numbers of POSIX serial devices. The core speaks of ports as COMN,
// so every device needs a number that stays the same while other devices come
// and go: each device family owns a range of its own and a device's number is
// its family's first number plus its index (ttyUSB3 is always COM103).
struct DeviceFamily {
    std::string_view prefix;  // device name without its index, under /dev
    std::int32_t firstComNumber;
    std::int32_t size;  // indices 0..size-1
};

inline constexpr std::array deviceFamilies{
    DeviceFamily{"ttyS", 1, 99},         // on-board UARTs: COM1..COM99
    DeviceFamily{"ttyUSB", 100, 100},    // USB adapters (CH340, FTDI, CP210x): COM100..COM199
    DeviceFamily{"ttyACM", 200, 100},    // USB CDC-ACM devices: COM200..COM299
    DeviceFamily{"ttyAMA", 300, 100},    // ARM PL011 UARTs: COM300..COM399
    DeviceFamily{"rfcomm", 400, 100},    // Bluetooth serial links: COM400..COM499
    DeviceFamily{"ttyXRUSB", 500, 100},  // Exar USB UARTs: COM500..COM599
    DeviceFamily{"ttymxc", 600, 100},    // i.MX UARTs: COM600..COM699
};

// "ttyUSB3" → 103; a name outside every family, or an index with leading
// zeros or beyond its family's range, has no number.
std::optional<std::int32_t> comNumberOfDevice(std::string_view deviceName);

// 103 → "ttyUSB3"; the inverse of comNumberOfDevice.
std::optional<std::string> deviceNameOfComNumber(std::int32_t comNumber);

// The per-user link folder holds links named "com" + N (decimal, no leading
// zero, N ≥ 1): "com7" → 7. Anything else is no port link.
std::optional<std::int32_t> comNumberOfLinkName(std::string_view fileName);
std::string linkNameOf(std::int32_t comNumber);

// The friendly name the core parses: the description, then " (COMN)". The
// core takes the number from between the first "COM" and the next ")", so a
// "COM" inside the description itself is written "Com" to keep the number
// readable.
std::string friendlyNameOf(std::string_view description, std::int32_t comNumber);

}  // namespace dm::posix
