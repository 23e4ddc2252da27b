#pragma once

// The one way this front end includes the Windows headers: explicit A/W calls
// everywhere, so no UNICODE switch, and no min/max macros over std::min.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, on which it builds: the input method calls.
#include <imm.h>
// The command line taken apart (CommandLineToArgvW).
#include <shellapi.h>
