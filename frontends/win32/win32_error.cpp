#include "win32_error.hpp"

#include <vector>

#include "wide_text.hpp"

namespace dm::win32 {

std::string systemTextOf(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring wide = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    LocalFree(buffer);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
        wide.pop_back();
    }
    if (wide.empty()) {
        return "error " + std::to_string(code);
    }
    return wideToUtf8(wide);
}

ChannelError channelErrorOf(DWORD code, const std::string& device) {
    ChannelError error;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            error.kind = ChannelError::Kind::noSuchPort;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // A COM port opened elsewhere answers "access denied".
            error.kind = ChannelError::Kind::portBusy;
            break;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
            error.kind = ChannelError::Kind::writeTimedOut;
            break;
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
            error.kind = ChannelError::Kind::lineFailed;
            break;
        default:
            error.kind = ChannelError::Kind::other;
            break;
    }
    error.code = static_cast<std::int64_t>(code);
    error.systemText = systemTextOf(code);
    error.device = device;
    return error;
}

}  // namespace dm::win32
