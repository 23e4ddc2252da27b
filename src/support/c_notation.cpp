#include "support/c_notation.hpp"

namespace dm {
namespace {

// High nibble first, always two digits: 0x1b gives \x1b.
void appendHexEscape(std::string& text, unsigned char byte) {
    constexpr std::string_view digits = "0123456789abcdef";
    text += "\\x";
    text += digits[byte >> 4];
    text += digits[byte & 0x0f];
}

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

}  // namespace

std::string escaped(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, 0xb0 would be negative and miss the test against 0x7f below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\\':
                // Doubled, so a backslash in the data cannot pass for the start of an escape.
                text += "\\\\";
                break;
            case '"':
                text += "\\\"";
                break;
            default:
                if (isControl(byte) || byte > 0x7f) {
                    appendHexEscape(text, byte);
                } else {
                    text += c;
                }
        }
    }
    return text;
}

}  // namespace dm
