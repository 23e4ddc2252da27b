// The bad-input table (tests/cli_cases/bad_inputs.hpp) against
// dualmaster-cli.exe under Wine, each case a test: run as a script would run
// it, with its exit code, its message and, where the command takes --json,
// its failure object checked. A sentinel line written to the instrument's
// port before and after the case, which the instrument logs in order with
// anything a case sent, proves that the case sent nothing. The cases run in
// parallel: each holds one instrument of a few (DM_BAD_INPUT_PORTS) for
// itself, so that no other case's sentinels or bytes reach its log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bad_inputs.hpp"
#include "child.hpp"

namespace dm::cli_cases {
// Found by its argument's namespace: a case is named, not dumped as bytes.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }
}  // namespace dm::cli_cases

namespace dm::win32::cli_driver {
namespace {

using namespace std::chrono_literals;
using cli_cases::BadInput;

constexpr auto runLimit = 60s;
constexpr auto logLimit = 30s;

// One of the bad-input instruments (tests/win32/wine/lines.sh), held by this
// process until it ends: a named mutex per instrument, so a case waits for
// whichever is let go first, also by a case that crashed.
class HeldInstrument {
public:
    HeldInstrument() {
        std::vector<HANDLE> mutexes;
        std::istringstream list(environmentPath("DM_BAD_INPUT_PORTS"));
        for (std::string port; std::getline(list, port, ',');) {
            ports_.push_back(std::stoi(port));
            const std::wstring name = L"Local\\dm-bad-input-instrument-" + wide(port);
            mutexes.push_back(CreateMutexW(nullptr, FALSE, name.c_str()));
        }
        const DWORD got = WaitForMultipleObjects(static_cast<DWORD>(mutexes.size()), mutexes.data(),
                                                 FALSE, 120'000);
        std::size_t index = mutexes.size();
        if (got >= WAIT_OBJECT_0 && got < WAIT_OBJECT_0 + mutexes.size()) {
            index = got - WAIT_OBJECT_0;
        } else if (got >= WAIT_ABANDONED_0 && got < WAIT_ABANDONED_0 + mutexes.size()) {
            index = got - WAIT_ABANDONED_0;
        }
        for (std::size_t i = 0; i < mutexes.size(); ++i) {
            if (i == index) {
                held_ = mutexes[i];
            } else if (mutexes[i] != nullptr) {
                CloseHandle(mutexes[i]);
            }
        }
        if (held_ != nullptr) {
            port_ = ports_[index];
        }
    }
    ~HeldInstrument() {
        if (held_ != nullptr) {
            ReleaseMutex(held_);
            CloseHandle(held_);
        }
    }
    HeldInstrument(const HeldInstrument&) = delete;
    HeldInstrument& operator=(const HeldInstrument&) = delete;

    // Its COM port's number; 0 when none was free within the limit.
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::filesystem::path log() const {
        return std::filesystem::path(environmentPath("DM_LINES")) /
               ("bad-input-instrument-" + std::to_string(port_) + ".log");
    }

private:
    std::vector<int> ports_;
    HANDLE held_ = nullptr;
    int port_ = 0;
};

void writeWhole(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Writes a line of its own to the instrument's port and waits until the
// instrument logs it; the problem, if any.
std::string sendSentinel(int port, const std::filesystem::path& log, const std::string& sentinel) {
    const std::wstring device = L"\\\\.\\COM" + std::to_wstring(port);
    HANDLE line = CreateFileW(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (line == INVALID_HANDLE_VALUE) {
        return "the sentinel could not open COM" + std::to_string(port) + " (error " +
               std::to_string(GetLastError()) + ")";
    }
    const std::string bytes = sentinel + "\r\n";
    DWORD written = 0;
    WriteFile(line, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(line);
    const auto deadline = std::chrono::steady_clock::now() + logLimit;
    while (fileText(log).find(sentinel) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return "the instrument never logged " + sentinel;
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

// The commands the log holds between the two sentinels' lines.
std::vector<std::string> receivedBetween(const std::string& log, const std::string& first,
                                         const std::string& second) {
    std::vector<std::string> commands;
    std::istringstream lines(log);
    bool inside = false;
    for (std::string entry; std::getline(lines, entry);) {
        if (entry.find("received \"") == std::string::npos) {
            continue;
        }
        if (entry.find(first) != std::string::npos) {
            inside = true;
        } else if (entry.find(second) != std::string::npos) {
            break;
        } else if (inside) {
            commands.push_back(entry);
        }
    }
    return commands;
}

std::vector<BadInput> windowsCases() {
    std::vector<BadInput> cases;
    for (BadInput& bad : cli_cases::badInputs()) {
        if (!bad.posixOnly) {
            cases.push_back(std::move(bad));
        }
    }
    return cases;
}

class CliBadInputTest : public testing::TestWithParam<BadInput> {
protected:
    void SetUp() override {
        // Every message in English, also for the cases of --lang itself.
        SetEnvironmentVariableW(L"LC_ALL", wide(cli_cases::englishLocale).c_str());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    cli_cases::CaseRun run(const std::vector<std::string>& words,
                           const std::filesystem::path& input) const {
        std::vector<std::wstring> arguments;
        for (const std::string& word : words) {
            arguments.push_back(wide(word));
        }
        const Child child(wide(environmentPath("DM_CLI_EXE")), arguments, CREATE_NO_WINDOW, input);
        cli_cases::CaseRun result;
        if (const auto code = child.waitForExit(runLimit)) {
            result.exitCode = static_cast<int>(*code);
        }
        result.out = child.out();
        result.err = child.err();
        return result;
    }

    const std::filesystem::path root_ = std::filesystem::temp_directory_path() /
                                        ("dm-bad-input-" + std::to_string(GetCurrentProcessId()));
};

TEST_P(CliBadInputTest, IsRefusedBeforeAByteIsSent) {
    const BadInput& bad = GetParam();
    const HeldInstrument instrument;
    ASSERT_NE(instrument.port(), 0) << "no bad-input instrument came free";
    const std::string portName = "COM" + std::to_string(instrument.port());
    const std::filesystem::path log = instrument.log();
    const std::string fence =
        "bad-input-sentinel-" + bad.name + "-" + std::to_string(GetCurrentProcessId()) + "-";
    ASSERT_EQ(sendSentinel(instrument.port(), log, fence + "before"), "");

    const auto folder = root_ / bad.name;
    std::filesystem::create_directories(folder);
    for (const auto& file : bad.files) {
        writeWhole(folder / file.name, file.bytes);
    }
    const auto input = root_ / (bad.name + ".in");
    writeWhole(input, bad.input.value_or(""));
    const std::vector<std::string> words =
        cli_cases::wordsOf(bad, portName, folder.string(), "NUL", "");
    for (const bool json : {false, true}) {
        if (json && bad.error.empty()) {
            continue;
        }
        std::vector<std::string> arguments = words;
        if (json) {
            arguments.push_back("--json");
        }
        for (const std::string& problem :
             cli_cases::problemsOf(bad, json, run(arguments, input), portName)) {
            ADD_FAILURE() << (json ? "with --json: " : "") << problem;
        }
    }

    ASSERT_EQ(sendSentinel(instrument.port(), log, fence + "after"), "");
    EXPECT_EQ(receivedBetween(fileText(log), fence + "before", fence + "after"),
              std::vector<std::string>{})
        << "reached the instrument";
}

INSTANTIATE_TEST_SUITE_P(Table, CliBadInputTest, testing::ValuesIn(windowsCases()),
                         [](const testing::TestParamInfo<BadInput>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace dm::win32::cli_driver
