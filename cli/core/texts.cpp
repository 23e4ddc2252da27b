#include "texts.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "support/gbk.hpp"

namespace dm::cli {

std::string oneLine(TextView gbk) {
    const std::string text = gbkToUtf8(gbk);
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view piece(text.data() + start, end - start);
        const auto first = piece.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
            if (!line.empty()) {
                line.push_back(' ');
            }
            line.append(piece);
        }
        start = end + 1;
    }
    return line;
}

std::string withControlsEscaped(std::string_view utf8) {
    std::string text;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

int portNumberOf(std::string_view text) {
    if (text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(text[2])) == 'M') {
        text.remove_prefix(3);
    }
    int number = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc{} || stop != end || number < 1) {
        return 0;
    }
    return number;
}

std::string portName(int comNumber) { return "COM" + std::to_string(comNumber); }

}  // namespace dm::cli
