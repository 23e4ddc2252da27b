// The bad-input table (tests/cli_cases/bad_inputs.hpp) against
// dualmaster-cli.exe: each case run as a script would run it, with its
// exit code, its message and, where the command takes --json, its failure
// object checked; then a sentinel line written to the instrument's port,
// which the instrument logs after anything a case sent, proves that none
// did. One line per case, PASS or FAIL; the exit code is the number of
// cases that failed.
// Usage: cli_bad_input_driver <dualmaster-cli.exe> <COM number> <the instrument's log>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bad_inputs.hpp"

namespace {

using namespace std::chrono_literals;
using dm::cli_cases::BadInput;
using dm::cli_cases::CaseRun;

std::wstring wide(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
    return text;
}

// One word of a command line as the C runtime splits it again: quoted, with
// the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& word) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text.push_back(c);
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeWhole(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

HANDLE inheritable(const std::filesystem::path& file, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The exe run to its end with these words, its standard input from `input`
// and its output kept in files; exit code -1 when it would not start or end.
CaseRun runCli(const std::wstring& exe, const std::vector<std::string>& words,
               const std::filesystem::path& input, const std::filesystem::path& folder) {
    std::wstring commandLine = quoted(exe);
    for (const std::string& word : words) {
        commandLine += L" " + quoted(wide(word));
    }
    const auto out = folder / "stdout.txt";
    const auto err = folder / "stderr.txt";
    HANDLE in = inheritable(input, GENERIC_READ, OPEN_EXISTING);
    HANDLE outFile = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE errFile = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    CaseRun run;
    if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE handle : {in, outFile, errFile}) {
        CloseHandle(handle);
    }
    run.out = readWhole(out);
    run.err = readWhole(err);
    return run;
}

// The instrument's log as it logs what it receives.
class InstrumentLog {
public:
    explicit InstrumentLog(std::filesystem::path file) : file_(std::move(file)) {}

    // Writes a line of its own to the port and waits until the instrument
    // logs it: a line sent before it would be logged before it. The
    // commands the instrument received since the last sentinel, or a
    // problem.
    std::vector<std::string> commandsUpToSentinel(int port, int number) {
        // Ended, so that sentinel 1 is never found in sentinel 10.
        const std::string sentinel = "bad-input-sentinel-" + std::to_string(number) + "-end";
        const std::wstring device = L"\\\\.\\COM" + std::to_wstring(port);
        HANDLE line =
            CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (line == INVALID_HANDLE_VALUE) {
            return {"(the sentinel could not open COM" + std::to_string(port) + ")"};
        }
        const std::string bytes = sentinel + "\r\n";
        DWORD written = 0;
        WriteFile(line, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(line);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (readWhole(file_).find(sentinel) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return {"(the instrument never logged " + sentinel + ")"};
            }
            std::this_thread::sleep_for(20ms);
        }
        std::vector<std::string> commands;
        std::istringstream log(readWhole(file_));
        std::size_t lineNumber = 0;
        for (std::string entry; std::getline(log, entry); ++lineNumber) {
            if (lineNumber < linesSeen_ || entry.find("received \"") == std::string::npos) {
                continue;
            }
            if (entry.find(sentinel) != std::string::npos) {
                linesSeen_ = lineNumber + 1;
                break;
            }
            if (entry.find("bad-input-sentinel-") == std::string::npos) {
                commands.push_back(entry);
            }
        }
        return commands;
    }

private:
    std::filesystem::path file_;
    std::size_t linesSeen_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: cli_bad_input_driver <dualmaster-cli.exe> <COM number> <log>\n");
        return 100;
    }
    const std::wstring exe = argv[1];
    const int port = std::stoi(argv[2]);
    const std::string portName = "COM" + std::to_string(port);
    InstrumentLog log{std::filesystem::path(argv[3])};
    // Every message in English, also for the cases of --lang itself.
    SetEnvironmentVariableW(L"LC_ALL", wide(dm::cli_cases::englishLocale).c_str());
    const auto root = std::filesystem::temp_directory_path() /
                      ("dm-bad-input-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);

    int sentinels = 0;
    const std::vector<std::string> before = log.commandsUpToSentinel(port, ++sentinels);
    int failed = 0;
    int passed = 0;
    for (const BadInput& bad : dm::cli_cases::badInputs()) {
        if (bad.posixOnly) {
            continue;
        }
        const auto folder = root / bad.name;
        std::filesystem::create_directories(folder);
        for (const auto& file : bad.files) {
            writeWhole(folder / file.name, file.bytes);
        }
        const auto input = root / (bad.name + ".in");
        writeWhole(input, bad.input.value_or(""));
        const std::vector<std::string> words =
            dm::cli_cases::wordsOf(bad, portName, folder.string(), "NUL", "");
        std::vector<std::string> problems;
        for (const bool json : {false, true}) {
            if (json && bad.error.empty()) {
                continue;
            }
            std::vector<std::string> arguments = words;
            if (json) {
                arguments.push_back("--json");
            }
            for (const std::string& problem : dm::cli_cases::problemsOf(
                     bad, json, runCli(exe, arguments, input, root), portName)) {
                problems.push_back((json ? "with --json: " : "") + problem);
            }
        }
        for (const std::string& command : log.commandsUpToSentinel(port, ++sentinels)) {
            problems.push_back("reached the instrument: " + command);
        }
        if (problems.empty()) {
            ++passed;
            std::printf("PASS\t%s\n", bad.name.c_str());
        } else {
            ++failed;
            std::printf("FAIL\t%s\n", bad.name.c_str());
            for (const std::string& problem : problems) {
                std::printf("\t%s\n", problem.c_str());
            }
        }
        std::fflush(stdout);
    }
    std::filesystem::remove_all(root);
    std::printf("bad inputs: %d passed, %d failed (the instrument had %zu commands before)\n",
                passed, failed, before.size());
    return failed;
}
