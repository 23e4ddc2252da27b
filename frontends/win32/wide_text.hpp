#pragma once

#include <string>
#include <string_view>

#include "support/text.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// The core's texts are GBK (code page 936) whatever the system's ANSI code
// page; the controls get them in UTF-16, converted by the core's table, so
// that they read correctly on any Windows.
std::wstring gbkToWide(TextView gbk);
Text wideToGbk(std::wstring_view wide);

// A control's whole text, as the control holds it.
std::wstring windowTextOf(HWND control);

}  // namespace dm::win32
