#include "setupapi_port_enumerator.hpp"

#include <cstring>

#include "com_port_guids.hpp"
#include "win32_api.hpp"

#include <setupapi.h>

namespace dm::win32 {
namespace {

// The device's friendly name in two steps: its size, then the name into a
// buffer filled with spaces, up to the first zero byte. A name that cannot be
// read comes out as spaces, or empty when even its size is unknown.
Text friendlyNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0,
                                      &size);
    Text buffer(size, ' ');
    SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                      reinterpret_cast<PBYTE>(buffer.data()), size, &size);
    const auto zero = buffer.find('\0');
    return zero == Text::npos ? buffer : buffer.substr(0, zero);
}

}  // namespace

std::vector<Text> SetupApiPortEnumerator::presentFriendlyNames() {
    std::vector<Text> names = setupApiFriendlyNames();
    if (names.empty()) {
        names = serialCommFriendlyNames();
    }
    return names;
}

std::vector<Text> SetupApiPortEnumerator::setupApiFriendlyNames() {
    std::vector<Text> names;
    HDEVINFO devices = SetupDiGetClassDevsA(&comPortInterface, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(devices, nullptr, &comPortInterface, index,
                                         &interfaceData)) {
            break;
        }
        // Called without a detail buffer only for the device record it fills
        // in; its failure for want of that buffer is expected.
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        DWORD requiredSize = 0;
        SetupDiGetDeviceInterfaceDetailA(devices, &interfaceData, nullptr, 0, &requiredSize,
                                         &device);
        names.push_back(friendlyNameOf(devices, device));
    }
    SetupDiDestroyDeviceInfoList(devices);
    return names;
}

std::vector<Text> SetupApiPortEnumerator::serialCommFriendlyNames() {
    std::vector<Text> names;
    HKEY map = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD valueNameSize = sizeof valueName;
        char port[256] = {};
        DWORD portSize = sizeof port - 1;  // room for a terminator the registry may omit
        DWORD type = 0;
        const LONG result = RegEnumValueA(map, index, valueName, &valueNameSize, nullptr, &type,
                                          reinterpret_cast<LPBYTE>(port), &portSize);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result == ERROR_SUCCESS && type == REG_SZ && std::strncmp(port, "COM", 3) == 0) {
            names.push_back("Serial Port (" + Text(port) + ")");
        }
    }
    RegCloseKey(map);
    return names;
}

}  // namespace dm::win32
