/*
 * Converts between GBK and UTF-16 and reads a control's text. Both conversions call the system
 * twice, first for the size and then for the text, and give an empty string when the size comes
 * back as 0.
 */
#include "wide_text.hpp"

#include "win32_api.hpp"

namespace dm::win32 {
namespace {
constexpr UINT gbkCodePage = 936;
}

std::wstring gbkToWide(TextView gbk) {
    // The system call rejects a length of 0, so empty text is answered here.
    if (gbk.empty()) {
        return {};
    }
    const int length = static_cast<int>(gbk.size());
    const int size = MultiByteToWideChar(gbkCodePage, 0, gbk.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(gbkCodePage, 0, gbk.data(), length, wide.data(), size);
    }
    return wide;
}

Text wideToGbk(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(gbkCodePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    Text gbk(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(gbkCodePage, 0, wide.data(), length, gbk.data(), size, nullptr,
                            nullptr);
    }
    return gbk;
}

std::wstring windowTextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // One more character for the terminator: "abc" needs 4, of which 3 are reported as copied and
    // kept.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

}  // namespace dm::win32
