#pragma once

#include <string>
#include <string_view>

namespace dm {

// Conversions between the core's GBK texts and the Unicode that front ends,
// files and logs use. GBK here is Windows code page 936 exactly, on every
// platform: 0x80 is the euro sign, the user-defined areas are the Private Use
// Area characters Windows gives them, and one table serves every program (no
// iconv, no code-page API).
//
// Nothing is passed through unconverted: a GBK code without a character
// becomes U+FFFD, and a character that GBK lacks (or ill-formed UTF-8 or
// UTF-16) becomes '?'. GBK has no "best fit" here: a character that is not in
// the code page is never turned into a look-alike, as Windows would by default.
[[nodiscard]] std::string gbkToUtf8(std::string_view gbk);
[[nodiscard]] std::string utf8ToGbk(std::string_view utf8);
[[nodiscard]] std::u16string gbkToUtf16(std::string_view gbk);
[[nodiscard]] std::string utf16ToGbk(std::u16string_view utf16);

}  // namespace dm
