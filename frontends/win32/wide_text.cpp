#include "wide_text.hpp"

#include "support/gbk.hpp"
#include "support/unicode_forms.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// wchar_t is UTF-16 on Windows: the core's UTF-16 is the controls' text.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring gbkToWide(TextView gbk) {
    const std::u16string utf16 = gbkToUtf16(gbk);
    return {utf16.begin(), utf16.end()};
}

Text wideToGbk(std::wstring_view wide) {
    return utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

// The same forms the GBK table converts through, so that an ill-formed
// sequence is replaced the same way in every direction.
std::wstring utf8ToWide(std::string_view utf8) {
    const std::u16string utf16 = unicode::utf8ToUtf16(utf8);
    return {utf16.begin(), utf16.end()};
}

std::string wideToUtf8(std::wstring_view wide) {
    return unicode::utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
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
