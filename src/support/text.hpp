#pragma once

#include <string>
#include <string_view>

namespace dm {

// A text is a byte string in the ANSI code page of the target systems (GBK,
// code page 936). Lengths and positions count bytes, never characters.
using Text = std::string;
using TextView = std::string_view;

// A text of its own made from a view, where a constant is handed on as a
// Text (a command to send, a caption to set).
inline Text text(TextView view) { return Text(view); }

}  // namespace dm
