// dualmaster-cli.exe as a technician runs it under Wine, one case of a table
// at a time: each case is a list of steps, each step one run of a program (the
// CLI unless told otherwise) with what it must leave. The table is data
// (cli_cases.json, and any other table CMake is given), so that a case is a
// few lines, not a program.
//
// Usage: dualmaster_cli_driver <cases.json> <case name> [name=value ...]
// The definitions name the programs (cli=, window_driver=, dualmaster=) and
// each instrument's log (log.COM6=...); "{name}" in a step's arguments is
// replaced by the definition of that name.
//
// A step (every key but "args" may be left out):
//   "program":  a defined program; "cli" by default
//   "args":     its arguments
//   "exit":     its exit code (0 by default)
//   "stdout_json":  its standard output, read as JSON, equals this value
//   "stderr_has":   texts its standard error holds (UTF-8; the program writes
//                   them in the console's code page, and so are they compared)
//   "log_has":      {"port": "COM6", "text": ...}: the instrument's log holds it
//   "nothing_sent_to": "COM6": the run put nothing on that instrument's line;
//                   checked by a read run after it, whose own commands must be
//                   the only ones the instrument got since the step began
//   "background": true: the run goes on beside the next steps and is ended
//                   with the case; "until_log" {"port", "text"} waits for its
//                   trace in an instrument's log first
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_encoding.hpp"

namespace dm::win32::cli_driver {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto runLimit = 120s;
constexpr auto logLimit = 60s;

std::wstring wide(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
    return text;
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
    return bytes;
}

std::string fileText(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& argument) {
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
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::wstring temporaryFile(const std::wstring& kind) {
    static int made = 0;
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"dm-cli-driver-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(++made) + L"." + kind;
}

// A program started with its standard output and error in files of its own
// and no standard input; ended (if still running) when the object goes.
class Child {
public:
    Child(const std::wstring& program, const std::vector<std::wstring>& arguments)
        : outPath_(temporaryFile(L"out")), errPath_(temporaryFile(L"err")) {
        std::wstring commandLine = quoted(program);
        for (const auto& argument : arguments) {
            commandLine += L" " + quoted(argument);
        }
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const auto open = [&](const std::wstring& path, DWORD access, DWORD disposition) {
            return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        startup.hStdOutput = open(outPath_, GENERIC_WRITE, CREATE_ALWAYS);
        startup.hStdError = open(errPath_, GENERIC_WRITE, CREATE_ALWAYS);
        started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &process_) != 0;
        for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
            CloseHandle(handle);
        }
    }
    ~Child() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 10000);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        DeleteFileW(outPath_.c_str());
        DeleteFileW(errPath_.c_str());
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    // Its exit code once it has ended, none after `limit`.
    [[nodiscard]] std::optional<DWORD> waitForExit(std::chrono::milliseconds limit) const {
        if (!started_ ||
            WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) !=
                WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    [[nodiscard]] std::string out() const { return fileText(outPath_); }
    [[nodiscard]] std::string err() const { return fileText(errPath_); }

private:
    std::wstring outPath_;
    std::wstring errPath_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// The command lines an instrument's log says it received, in order.
std::vector<std::string> receivedCommands(const std::string& log) {
    std::vector<std::string> commands;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find("received \"");
        if (start != std::string::npos) {
            const auto text = line.substr(start + 10);
            commands.push_back(text.substr(0, text.find("\": ")));
        }
    }
    return commands;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class CaseRun {
public:
    explicit CaseRun(std::map<std::string, std::string> definitions)
        : definitions_(std::move(definitions)) {}

    void runStep(const Json& step) {
        const std::string program = step.value("program", "cli");
        std::vector<std::string> arguments;
        for (const auto& argument : step.at("args")) {
            arguments.push_back(expanded(argument.get<std::string>()));
        }
        if (step.value("background", false)) {
            background_.push_back(start(program, arguments));
            if (step.contains("until_log")) {
                awaitLog(step["until_log"]);
            }
            return;
        }
        std::size_t commandsBefore = 0;
        if (step.contains("nothing_sent_to")) {
            commandsBefore = receivedCommands(logOf(step["nothing_sent_to"])).size();
        }
        const auto child = start(program, arguments);
        const auto exitCode = child->waitForExit(runLimit);
        const std::string out = child->out();
        const std::string err = child->err();
        const std::string shown = " (standard output: " + out + ", standard error: " + err + ")";
        if (!exitCode) {
            return fail("still running after " + std::to_string(runLimit.count()) + " s" + shown);
        }
        if (*exitCode != step.value("exit", 0u)) {
            fail("exit code " + std::to_string(*exitCode) + ", expected " +
                 std::to_string(step.value("exit", 0u)) + shown);
        }
        if (step.contains("stdout_json")) {
            const Json printed = Json::parse(out, nullptr, false);
            if (printed != step["stdout_json"]) {
                fail("printed " + out + ", expected " + step["stdout_json"].dump());
            }
        }
        for (const auto& text : step.value("stderr_has", Json::array())) {
            if (err.find(cli::inConsoleCodePage(text.get<std::string>())) == std::string::npos) {
                fail("standard error lacks \"" + text.get<std::string>() + "\"" + shown);
            }
        }
        if (step.contains("log_has")) {
            awaitLog(step["log_has"]);
        }
        if (step.contains("nothing_sent_to")) {
            expectNothingSent(step["nothing_sent_to"].get<std::string>(), commandsBefore);
        }
    }

    [[nodiscard]] int failures() const { return failures_; }

private:
    std::string expanded(std::string text) const {
        for (const auto& [name, value] : definitions_) {
            const std::string placeholder = "{" + name + "}";
            for (auto at = text.find(placeholder); at != std::string::npos;
                 at = text.find(placeholder, at + value.size())) {
                text.replace(at, placeholder.size(), value);
            }
        }
        return text;
    }

    std::string defined(const std::string& name) {
        const auto found = definitions_.find(name);
        if (found == definitions_.end()) {
            fail("nothing defined as " + name);
            return {};
        }
        return found->second;
    }

    std::unique_ptr<Child> start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
        std::vector<std::wstring> wideArguments;
        for (const auto& argument : arguments) {
            wideArguments.push_back(wide(argument));
        }
        auto child = std::make_unique<Child>(wide(defined(program)), wideArguments);
        if (!child->started()) {
            fail("cannot start " + program + " (" + defined(program) + ")");
        }
        return child;
    }

    std::string logOf(const Json& port) {
        return fileText(wide(defined("log." + port.get<std::string>())));
    }

    void awaitLog(const Json& expected) {
        const std::string text = expected.at("text");
        if (!eventually([&] { return logOf(expected.at("port")).find(text) != std::string::npos; },
                        logLimit)) {
            fail("the log of " + expected.at("port").get<std::string>() + " lacks \"" + text +
                 "\": " + logOf(expected.at("port")));
        }
    }

    // A run that has ended left whatever it sent on the line ahead of the
    // commands of a read run now, and the read waits for the replies to its
    // own: so no time is waited for.
    void expectNothingSent(const std::string& port, std::size_t commandsBefore) {
        const std::vector<std::string> readsOwn = {
            "+++@@@AAA=setting\\r\\n", "+++@@@AAA=Ver\\r\\n", "+++@@@AAA=?\\r\\n",
            "+++@@@AAA=working\\r\\n"};
        const auto read = start("cli", {"read", port});
        if (read->waitForExit(runLimit) != 0u) {
            return fail("the read after the step failed: " + read->err());
        }
        const auto commands = receivedCommands(logOf(port));
        const std::vector<std::string> since(
            commands.begin() + static_cast<std::ptrdiff_t>(std::min(commandsBefore, commands.size())),
            commands.end());
        if (since != readsOwn) {
            fail("the instrument on " + port + " got more than the read's commands: " +
                 logOf(port));
        }
    }

    void fail(const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        std::fflush(stdout);
        ++failures_;
    }

    std::map<std::string, std::string> definitions_;
    std::vector<std::unique_ptr<Child>> background_;
    int failures_ = 0;
};

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: dualmaster_cli_driver <cases.json> <case> [name=value ...]\n");
        return 2;
    }
    std::map<std::string, std::string> definitions;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const auto equals = arguments[i].find('=');
        definitions[arguments[i].substr(0, equals)] =
            equals == std::string::npos ? "" : arguments[i].substr(equals + 1);
    }
    const Json table = Json::parse(fileText(wide(arguments[0])), nullptr, false);
    if (table.is_discarded()) {
        std::printf("FAIL: %s is no JSON\n", arguments[0].c_str());
        return 1;
    }
    for (const auto& testCase : table.at("cases")) {
        if (testCase.at("name") != arguments[1]) {
            continue;
        }
        CaseRun caseRun(definitions);
        for (const auto& step : testCase.at("steps")) {
            std::printf("-- %s\n", step.at("args").dump().c_str());
            std::fflush(stdout);
            caseRun.runStep(step);
        }
        std::printf("%d passed, %d failed\n", caseRun.failures() == 0 ? 1 : 0,
                    caseRun.failures() == 0 ? 0 : 1);
        return caseRun.failures() == 0 ? 0 : 1;
    }
    std::printf("FAIL: no case %s in %s\n", arguments[1].c_str(), arguments[0].c_str());
    return 1;
}

}  // namespace
}  // namespace dm::win32::cli_driver

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(dm::win32::cli_driver::utf8(argv[i]));
    }
    return dm::win32::cli_driver::run(arguments);
}
