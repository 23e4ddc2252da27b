/*
 * Runs a program with its standard streams bound to files, and converts the text and paths needed
 * for that. The constructor joins the quoted words into one command line and starts the process;
 * waitForExit then gives its exit code, and the output files last until the destructor, which
 * first ends a process still running.
 */
#include "child.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dm::win32::cli_driver {
namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& argument) {
    // An empty argument must still be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: a\"b gets 2*1+1 = 3 of them before its
        // quote, while the one in a\b stays single.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // Doubled so that a trailing backslash does not escape the closing quote.
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::filesystem::path temporaryFile(const std::wstring& kind) {
    // The process id keeps concurrent drivers apart, the counter the files within one.
    static int made = 0;
    return std::filesystem::temp_directory_path() /
           (L"dm-cli-driver-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made) + L"." + kind);
}

HANDLE inheritable(const std::filesystem::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    // Sharing lets the files be read here while the child still holds them open.
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::wstring wide(const std::string& utf8) {
    // The first call only measures; with an explicit length no terminator is counted.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
    return text;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string windowsPath(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return path;
    }
    // Wine maps Z: to the Unix root by default, so /tmp/a becomes Z:\tmp\a.
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}

std::string environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : windowsPath(value);
}

Child::Child(const std::wstring& program, const std::vector<std::wstring>& arguments,
             DWORD creationFlags, const std::filesystem::path& input)
    : outPath_(temporaryFile(L"out")), errPath_(temporaryFile(L"err")) {
    std::wstring commandLine = quoted(program);
    for (const auto& argument : arguments) {
        commandLine += L" " + quoted(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(input, GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable(outPath_, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritable(errPath_, GENERIC_WRITE, CREATE_ALWAYS);
    // CreateProcessW may modify the command line, hence the mutable buffer.
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                              creationFlags, nullptr, nullptr, &startup, &process_) != 0;
    // The child has inherited its own copies, so these can go at once.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        CloseHandle(handle);
    }
}

Child::~Child() {
    if (started_) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 99);
            // Termination is asynchronous, and the output files cannot be deleted while the
            // process holds them open.
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    std::error_code ignored;
    std::filesystem::remove(outPath_, ignored);
    std::filesystem::remove(errPath_, ignored);
}

std::optional<DWORD> Child::waitForExit(std::chrono::milliseconds limit) const {
    // No value means either never started or still running at the limit; the latter may be waited
    // for again.
    if (!started_ || WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) !=
                         WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace dm::win32::cli_driver
