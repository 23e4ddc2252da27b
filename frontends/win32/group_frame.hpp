#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// The window class of the group frames: a plain rectangle with a 1-pixel
// black outline that clips its children and passes their notifications
// (commands, colour queries) on to the top-level window, where the controls'
// events are handled.
extern const wchar_t groupFrameClass[];
void registerGroupFrameClass(HINSTANCE instance);

}  // namespace dm::win32
