#pragma once

// What both suites of the CLI driver run dualmaster-cli.exe (and the window's
// driver) with under Wine: a child process whose standard output and error go
// to files of its own, and the paths of the build as a Windows program names
// them.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dm::win32::cli_driver {

[[nodiscard]] std::wstring wide(const std::string& utf8);
[[nodiscard]] std::string fileText(const std::filesystem::path& path);

// A path the test's environment gives as the build's Linux path
// (/work/build/x.exe) as Wine's Z: drive shows it; any other text unchanged.
[[nodiscard]] std::string windowsPath(const std::string& path);

// The environment variable `name`, as windowsPath() gives it; empty when unset.
[[nodiscard]] std::string environmentPath(const char* name);

// A program started with its standard input from `input` (NUL by default)
// and its standard output and error in files of its own; ended, if still
// running, when the object goes.
class Child {
public:
    Child(const std::wstring& program, const std::vector<std::wstring>& arguments,
          DWORD creationFlags = 0, const std::filesystem::path& input = L"NUL");
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    // Its exit code once it has ended, none after `limit`.
    [[nodiscard]] std::optional<DWORD> waitForExit(std::chrono::milliseconds limit) const;
    [[nodiscard]] std::string out() const { return fileText(outPath_); }
    [[nodiscard]] std::string err() const { return fileText(errPath_); }

private:
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

}  // namespace dm::win32::cli_driver
