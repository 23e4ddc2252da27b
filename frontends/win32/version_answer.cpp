#include "version_answer.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "buildinfo/build_info.hpp"
#include "win32_api.hpp"

namespace dm::win32 {
namespace {

bool commandLineAsksForVersion() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!arguments) {
        return false;
    }
    for (int i = 1; i < count; ++i) {
        if (std::wstring_view(arguments.get()[i]) == L"--version") {
            return true;
        }
    }
    return false;
}

bool writeAll(HANDLE handle, const std::string& text) {
    DWORD written = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
               0 &&
           written == text.size();
}

// A GUI program has a standard output only when its starter redirected one;
// from a console it has none, but may write to that console once attached.
bool writeToStarter(const std::string& line) {
    if (writeAll(GetStdHandle(STD_OUTPUT_HANDLE), line)) {
        return true;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) {
        return false;
    }
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    const bool written = writeAll(console, line);
    if (console != INVALID_HANDLE_VALUE) {
        CloseHandle(console);
    }
    return written;
}

}  // namespace

bool answerVersionIfAsked() {
    if (!commandLineAsksForVersion()) {
        return false;
    }
    const std::string line = "dualmaster " + buildinfo::versionLine();
    if (!writeToStarter(line + "\r\n")) {
        const std::wstring text(line.begin(), line.end());  // ASCII
        MessageBoxW(nullptr, text.c_str(), L"dualmaster", MB_OK | MB_ICONINFORMATION);
    }
    return true;
}

}  // namespace dm::win32
