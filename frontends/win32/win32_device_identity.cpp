#include "win32_device_identity.hpp"

#include <string>
#include <vector>

#include "com_port_guids.hpp"
#include "wide_text.hpp"
#include "win32_api.hpp"

#include <setupapi.h>

namespace dm::win32 {
namespace {

// The device's PortName ("COM3"), from its device key; empty when it has none.
std::wstring portNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);  // room for a terminator the registry may omit
    DWORD type = 0;
    const LONG read =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<LPBYTE>(name), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::wstring(name) : std::wstring();
}

std::wstring instanceIdOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    DWORD size = 0;
    SetupDiGetDeviceInstanceIdW(devices, &device, nullptr, 0, &size);
    std::vector<wchar_t> id(size + 1, L'\0');
    if (!SetupDiGetDeviceInstanceIdW(devices, &device, id.data(), static_cast<DWORD>(id.size()),
                                     &size)) {
        return {};
    }
    return id.data();
}

// The instance ID of the present device, among those `flags` lists of
// `guid`, whose PortName is `port`.
std::wstring instanceIdNamed(const std::wstring& port, const GUID& guid, DWORD flags) {
    HDEVINFO devices = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring found;
    for (DWORD index = 0; found.empty(); ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(devices, index, &device)) {
            break;
        }
        if (_wcsicmp(portNameOf(devices, device).c_str(), port.c_str()) == 0) {
            found = instanceIdOf(devices, device);
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

// What the DOS name COMn leads to (\Device\Serial0, \Device\VCP0, ...).
std::wstring ntDeviceOf(const std::wstring& port) {
    std::vector<wchar_t> target(1024, L'\0');
    if (QueryDosDeviceW(port.c_str(), target.data(), static_cast<DWORD>(target.size())) == 0) {
        return {};
    }
    return target.data();  // the first of the list: the one in force
}

}  // namespace

std::optional<DeviceIdentity> deviceIdentityOfComPort(std::int32_t comNumber) {
    const std::wstring port = L"COM" + std::to_wstring(comNumber < 1 ? 1 : comNumber);
    std::wstring id = instanceIdNamed(port, portsDeviceClass, 0);
    if (id.empty()) {
        id = instanceIdNamed(port, comPortInterface, DIGCF_DEVICEINTERFACE);
    }
    if (!id.empty()) {
        return DeviceIdentity("device instance " + wideToUtf8(id));
    }
    if (std::wstring device = ntDeviceOf(port); !device.empty()) {
        return DeviceIdentity("device " + wideToUtf8(device));
    }
    return std::nullopt;
}

}  // namespace dm::win32
