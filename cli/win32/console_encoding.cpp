/*
 * Turns UTF-8 into the bytes the console expects, looking up its code page on each call. Text
 * passes unchanged for UTF-8, through the core's table for GBK, and otherwise through UTF-16 with
 * the system's conversions.
 */
#include "console_encoding.hpp"

#include <windows.h>

#include "support/gbk.hpp"

namespace dm::cli {

namespace {
constexpr UINT gbkCodePage = 936;
}

std::string inConsoleCodePage(std::string_view utf8) {
    // The Windows conversions reject a length of 0.
    if (utf8.empty()) {
        return {};
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) {
        codePage = GetACP();
    }
    if (codePage == CP_UTF8) {
        return std::string(utf8);
    }
    // The program's GBK, on the Chinese systems it is made for, is the core's
    // table, as every other program's is.
    if (codePage == gbkCodePage) {
        return utf8ToGbk(utf8);
    }
    const int size = static_cast<int>(utf8.size());
    // Each conversion is called twice, first only to measure. Explicit lengths keep a terminating
    // null out of the result.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), wideLength, text.data(), length, nullptr,
                        nullptr);
    return text;
}

}  // namespace dm::cli
