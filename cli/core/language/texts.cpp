#include "language/texts.hpp"

#include <cctype>
#include <charconv>

namespace dm::cli {

namespace {

// The length in bytes of the character at the front of escaped text: a
// \xNN escape counts as one, as the byte it stands for did.
std::size_t frontLength(std::string_view escaped) {
    if (escaped.size() >= 4 && escaped[0] == '\\' && escaped[1] == 'x') {
        return 4;
    }
    std::size_t length = 1;
    while (length < escaped.size() &&
           (static_cast<unsigned char>(escaped[length]) & 0xc0) == 0x80) {
        ++length;
    }
    return length;
}

}  // namespace

// Escaped first, then cut: a byte that is not UTF-8 becomes four
// characters, and a cut before escaping could let a text of such bytes grow
// past any limit.
std::string shortened(std::string_view utf8, std::size_t limit) {
    std::string escaped = withControlsEscaped(utf8);
    std::size_t end = 0;
    for (std::size_t characters = 0; end < escaped.size(); ++characters) {
        if (characters == limit) {
            return escaped.substr(0, end) + "…";
        }
        end += frontLength(std::string_view(escaped).substr(end));
    }
    return escaped;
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
