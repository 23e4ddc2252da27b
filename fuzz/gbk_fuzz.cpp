// The GBK conversion on arbitrary bytes, both ways. The input is taken as GBK
// and as UTF-8; its bytes also build a text of valid GBK characters, which
// must survive the round trip exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "support/gbk.hpp"

namespace {

using dm::fuzz::require;

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Valid GBK from arbitrary bytes: ASCII stays (zero left out), a high byte
// and its successor become a double-byte code, lead 0x81..0xFE and one of the
// 190 trail bytes, every one of which has a character in code page 936.
std::string validGbkFrom(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (byte != 0) {
                text += static_cast<char>(byte);
            }
            continue;
        }
        const auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0;
        const auto lead = static_cast<unsigned char>(0x81 + byte % (0xFE - 0x81 + 1));
        const unsigned trailIndex = next % 190;
        const auto trail =
            static_cast<unsigned char>(trailIndex < 0x3F ? 0x40 + trailIndex : 0x41 + trailIndex);
        text += static_cast<char>(lead);
        text += static_cast<char>(trail);
    }
    return text;
}

bool holdsQuestionMark(std::string_view text) { return text.find('?') != std::string_view::npos; }

bool holdsReplacement(std::string_view utf8) {
    return utf8.find("\xEF\xBF\xBD") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string fromGbk = dm::gbkToUtf8(input);
    require(isUtf8(fromGbk), "gbkToUtf8: always gives well-formed UTF-8");
    if (!holdsReplacement(fromGbk)) {
        require(dm::utf8ToGbk(fromGbk) == input,
                "gbkToUtf8: a text converted whole comes back byte for byte");
    }

    const std::string fromUtf8 = dm::utf8ToGbk(input);
    if (isUtf8(input) && !holdsQuestionMark(input) && !holdsQuestionMark(fromUtf8)) {
        require(dm::gbkToUtf8(fromUtf8) == input,
                "utf8ToGbk: a text converted whole comes back byte for byte");
    }

    const std::string gbk = validGbkFrom(input);
    const std::string utf8 = dm::gbkToUtf8(gbk);
    require(!holdsReplacement(utf8), "gbkToUtf8: every valid character converts");
    require(dm::utf8ToGbk(utf8) == gbk, "valid GBK survives the round trip through UTF-8");
    require(dm::utf16ToGbk(dm::gbkToUtf16(gbk)) == gbk,
            "valid GBK survives the round trip through UTF-16");
    return 0;
}
