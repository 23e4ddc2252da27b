/*
 * Converts between COM numbers, device names and link names, and builds the friendly name shown
 * for a port. Both device directions walk the deviceFamilies table, so its ranges must not overlap
 * if they are to stay inverses. Device and link names share canonicalDecimal, which gives each
 * number one spelling.
 */
#include "posix/port_numbering.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dm::posix {
namespace {

// A decimal number without sign or leading zeros ("0" itself is allowed), so
// that every number has exactly one spelling.
std::optional<std::int32_t> canonicalDecimal(std::string_view digits) {
    const bool allDigits =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.empty() || !allDigits || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // The digits are already checked, so what fails here is a value too large for 32 bits, such as
    // "2147483648".
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> comNumberOfDevice(std::string_view deviceName) {
    for (const auto& family : deviceFamilies) {
        if (!deviceName.starts_with(family.prefix)) {
            continue;
        }
        const auto index = canonicalDecimal(deviceName.substr(family.prefix.size()));
        // The index counts from 0, so "ttyS98" is 1 + 98 = COM99, while "ttyS99" fails 99 < 99 and
        // has no number.
        if (index && *index < family.size) {
            return family.firstComNumber + *index;
        }
    }
    return std::nullopt;
}

std::optional<std::string> deviceNameOfComNumber(std::int32_t comNumber) {
    for (const auto& family : deviceFamilies) {
        // Subtracting in 64 bits keeps a very negative number from overflowing. For 103, ttyS
        // gives 102, outside its 99; ttyUSB gives 3, hence "ttyUSB3".
        const auto index = static_cast<std::int64_t>(comNumber) - family.firstComNumber;
        if (index >= 0 && index < family.size) {
            return std::string(family.prefix) + std::to_string(index);
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> comNumberOfLinkName(std::string_view fileName) {
    constexpr std::string_view prefix = "com";
    if (!fileName.starts_with(prefix)) {
        return std::nullopt;
    }
    const auto number = canonicalDecimal(fileName.substr(prefix.size()));
    // "com0" passes canonicalDecimal but is refused here, as port numbers start at 1.
    if (!number || *number < 1) {
        return std::nullopt;
    }
    return number;
}

std::string linkNameOf(std::int32_t comNumber) { return "com" + std::to_string(comNumber); }

std::string friendlyNameOf(std::string_view description, std::int32_t comNumber) {
    std::string name(description);
    // The search is case-sensitive, so a replaced "Com" is not found again and the loop moves on
    // to the end.
    for (auto at = name.find("COM"); at != std::string::npos; at = name.find("COM", at)) {
        name.replace(at, 3, "Com");
    }
    return name + " (COM" + std::to_string(comNumber) + ")";
}

}  // namespace dm::posix
