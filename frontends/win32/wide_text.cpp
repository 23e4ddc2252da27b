#include "wide_text.hpp"

#include "win32_api.hpp"

namespace dm::win32 {
namespace {
constexpr UINT gbkCodePage = 936;

std::wstring toWide(UINT codePage, std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
    }
    return wide;
}

std::string fromWide(UINT codePage, std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int size =
        WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(codePage, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    }
    return text;
}
}  // namespace

std::wstring gbkToWide(TextView gbk) { return toWide(gbkCodePage, gbk); }

Text wideToGbk(std::wstring_view wide) { return fromWide(gbkCodePage, wide); }

std::wstring utf8ToWide(std::string_view utf8) { return toWide(CP_UTF8, utf8); }

std::string wideToUtf8(std::wstring_view wide) { return fromWide(CP_UTF8, wide); }

std::wstring windowTextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

}  // namespace dm::win32
