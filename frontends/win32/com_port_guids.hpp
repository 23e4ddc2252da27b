#pragma once

#include "win32_api.hpp"

namespace dm::win32 {

// GUID_DEVCLASS_PORTS and GUID_DEVINTERFACE_COMPORT, spelled out so that no
// INITGUID dance is needed. Most COM ports are of the Ports class; a modem's
// or another class's port shows through the interface.
inline constexpr GUID portsDeviceClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID comPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

}  // namespace dm::win32
