#include "support/gbk.hpp"

#include <cstddef>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace dm {
namespace {

constexpr unsigned gbkCodePage = 936;

// Bytes to skip past a sequence that cannot be converted: one byte of GBK, or
// the whole UTF-8 sequence its lead byte announces.
std::size_t undecodableLength(std::string_view rest, bool fromUtf8) {
    if (!fromUtf8) {
        return 1;
    }
    const auto lead = static_cast<unsigned char>(rest.front());
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return length < rest.size() ? length : rest.size();
}

#ifdef _WIN32

std::wstring toWide(std::string_view text, unsigned codePage) {
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

std::string fromWide(const std::wstring& wide, unsigned codePage) {
    BOOL defaultUsed = FALSE;
    BOOL* defaultUsedOut = codePage == CP_UTF8 ? nullptr : &defaultUsed;
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, defaultUsedOut);
    if (size <= 0 || defaultUsed) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// Converts one character at the front of `rest`; empty when it cannot.
std::string convertPrefix(std::string_view rest, std::size_t length, unsigned from, unsigned to) {
    return fromWide(toWide(rest.substr(0, length), from), to);
}

std::string convert(std::string_view input, unsigned from, unsigned to, bool fromUtf8) {
    const std::string whole = fromWide(toWide(input, from), to);
    if (!whole.empty() || input.empty()) {
        return whole;
    }
    // Something in it cannot be converted: go character by character.
    std::string output;
    while (!input.empty()) {
        const auto lead = static_cast<unsigned char>(input.front());
        const std::size_t length =
            lead < 0x80 ? 1 : (fromUtf8 ? undecodableLength(input, true) : 2);
        std::string piece = length <= input.size() ? convertPrefix(input, length, from, to) : "";
        if (piece.empty()) {
            output += '?';
            input.remove_prefix(undecodableLength(input, fromUtf8));
        } else {
            output += piece;
            input.remove_prefix(length);
        }
    }
    return output;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) { return convert(gbk, gbkCodePage, CP_UTF8, false); }
std::string utf8ToGbk(std::string_view utf8) { return convert(utf8, CP_UTF8, gbkCodePage, true); }

#else

std::string convert(std::string_view input, const char* to, const char* from, bool fromUtf8) {
    iconv_t converter = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return std::string(input);
    }
    std::string output;
    char buffer[256];
    auto* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            output += '?';
            const std::size_t skip = undecodableLength({in, inLeft}, fromUtf8);
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(converter);
    (void)gbkCodePage;
    return output;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) { return convert(gbk, "UTF-8", "CP936", false); }
std::string utf8ToGbk(std::string_view utf8) { return convert(utf8, "CP936", "UTF-8", true); }

#endif

}  // namespace dm
