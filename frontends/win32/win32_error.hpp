#pragma once

#include <string>

#include "serial/channel_error.hpp"
#include "win32_api.hpp"

namespace dm::win32 {

// The system's own text for an error code, UTF-8, without its line end.
std::string systemTextOf(DWORD code);

// A Win32 error as the link reports it: the kind the code means for a serial
// port, the code and the system's text.
ChannelError channelErrorOf(DWORD code, const std::string& device);

}  // namespace dm::win32
