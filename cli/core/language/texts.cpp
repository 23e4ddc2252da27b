#include "language/texts.hpp"

#include <cctype>
#include <charconv>

namespace dm::cli {

std::string shortened(std::string_view utf8, std::size_t limit) {
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < utf8.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(utf8[end]) & 0xc0) != 0x80;
        if (startsCharacter && characters++ == limit) {
            return withControlsEscaped(utf8.substr(0, end)) + "…";
        }
    }
    return withControlsEscaped(utf8);
}

std::optional<std::int32_t> portNumberOf(std::string_view text) {
    if (text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(text[2])) == 'M') {
        text.remove_prefix(3);
    }
    // Digits only, the first not 0: one spelling for each port.
    if (text.empty() || text.front() < '1' || text.front() > '9') {
        return std::nullopt;
    }
    std::int32_t number = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return number;
}

std::string portName(int comNumber) { return "COM" + std::to_string(comNumber); }

}  // namespace dm::cli
