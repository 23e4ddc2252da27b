#include "support/gbk.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "support/gbk_table.hpp"
#include "support/unicode_forms.hpp"

namespace dm {
namespace {

using unicode::convert;
using unicode::Decoded;
using unicode::replacementCharacter;

constexpr bool isAscii(std::uint8_t byte) { return byte < 0x80; }

constexpr bool isLead(std::uint8_t byte) {
    return byte >= gbk_table::firstLead && byte <= gbk_table::lastLead;
}

constexpr std::optional<std::size_t> trailIndex(std::uint8_t byte) {
    if (byte >= 0x40 && byte <= 0x7E) {
        return byte - 0x40u;
    }
    if (byte >= 0x80 && byte <= 0xFE) {
        return byte - 0x41u;
    }
    return std::nullopt;
}

char32_t doubleByteCharacter(std::uint8_t lead, std::uint8_t trail) {
    const std::optional<std::size_t> index = trailIndex(trail);
    if (!index) {
        return 0;
    }
    return gbk_table::doubleBytes[(lead - gbk_table::firstLead) * gbk_table::trailCount + *index];
}

// The character at the front of `gbk`, which is not empty. A code without a
// character reads as U+FFFD; a failed pair takes its second byte along only
// when that byte is not ASCII (as the web's GBK decoders do), so that a cut or
// damaged character never swallows the "\r\n" or "," after it.
Decoded decodeGbkFront(std::string_view gbk) {
    const auto first = static_cast<std::uint8_t>(gbk.front());
    if (isAscii(first)) {
        return {first, 1};
    }
    if (!isLead(first)) {
        const char32_t single =
            gbk_table::upperSingleBytes[first - gbk_table::firstUpperSingleByte];
        return {single != 0 ? single : replacementCharacter, 1};
    }
    if (gbk.size() < 2) {
        return {replacementCharacter, 1};
    }
    const auto second = static_cast<std::uint8_t>(gbk[1]);
    const char32_t character = doubleByteCharacter(first, second);
    if (character != 0) {
        return {character, 2};
    }
    return {replacementCharacter, isAscii(second) ? std::size_t{1} : std::size_t{2}};
}

// The way back, made once from the table: GBK's code for each character of the
// Basic Multilingual Plane (0 for none). The table gives every character one
// code only, so this is exact.
struct EncodingTable {
    std::array<std::uint16_t, 0x10000> codes{};

    EncodingTable() {
        for (std::size_t i = 0; i < gbk_table::singleByteCount; ++i) {
            if (const char16_t character = gbk_table::upperSingleBytes[i]; character != 0) {
                codes[character] = static_cast<std::uint16_t>(gbk_table::firstUpperSingleByte + i);
            }
        }
        for (std::size_t lead = 0; lead < gbk_table::leadCount; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const auto leadByte = static_cast<std::uint8_t>(gbk_table::firstLead + lead);
                const char32_t character =
                    doubleByteCharacter(leadByte, static_cast<std::uint8_t>(trail));
                if (character != 0) {
                    codes[character] = static_cast<std::uint16_t>((leadByte << 8) | trail);
                }
            }
        }
    }
};

const EncodingTable& encodingTable() {
    static const EncodingTable table;
    return table;
}

void appendGbk(std::string& out, char32_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
        return;
    }
    const std::uint16_t code = character < 0x10000 ? encodingTable().codes[character] : 0;
    if (code == 0) {
        out += '?';
    } else if (code < 0x100) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    return convert<std::string>(gbk, decodeGbkFront, unicode::appendUtf8);
}

std::string utf8ToGbk(std::string_view utf8) {
    return convert<std::string>(utf8, unicode::decodeUtf8Front, appendGbk);
}

std::u16string gbkToUtf16(std::string_view gbk) {
    return convert<std::u16string>(gbk, decodeGbkFront, unicode::appendUtf16);
}

std::string utf16ToGbk(std::u16string_view utf16) {
    return convert<std::string>(utf16, unicode::decodeUtf16Front, appendGbk);
}

}  // namespace dm
