#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// The DPI calls of newer Windows, looked up at run time so that the exe still
// starts on Windows 7, which lacks them; each falls back to what Windows 7
// offers.

// Declares the process aware of each monitor's DPI: per-monitor v2 where
// Windows has it (10, version 1703 on), else per-monitor (8.1), else aware of
// the system DPI (7). The exe's manifest declares the same, which wins; the
// call then changes nothing. For executables without that manifest.
void declareDpiAwareness();

// The DPI the window is drawn at: its monitor's, or the system's where
// Windows knows no per-monitor DPI.
int dpiOfWindow(HWND window);

// The frame that a window of this style has around its client area at that
// DPI, as AdjustWindowRectEx gives it for an empty client area. Without
// AdjustWindowRectExForDpi, the frame at the system DPI.
RECT frameForDpi(DWORD style, DWORD extendedStyle, int dpi);

}  // namespace dm::win32
