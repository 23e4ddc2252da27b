// dualmaster-cli.exe as a technician runs it under Wine, one case of a table
// at a time: each case is a list of steps, each step one run of a program (the
// CLI unless told otherwise) with what it must leave. The table is data
// (cli_cases.json), so that a case is a few lines, not a program; each case
// is a test of its own.
//
// The test's environment names the programs and each instrument's log by
// their Linux paths (tests/win32/CMakeLists.txt); "{name}" in a step's
// arguments is replaced by the definition of that name (cli, window_driver,
// dualmaster, log.COM<n> for each instrument, work: a folder for the files
// a case writes and reads).
//
// A step (every key but "args" may be left out):
//   "program":  a defined program; "cli" by default
//   "args":     its arguments
//   "exit":     its exit code (0 by default)
//   "stdout_json":  its standard output, read as JSON, equals this value
//   "stderr_has":   texts its standard error holds (UTF-8; the program writes
//                   them in the console's code page, and so are they compared)
//   "files":        {"{work}\\name": "text", ...}: written before the run
//   "log_has":      {"port": "COM6", "text": ...}, or a list of them: each
//                   instrument's log holds its text
//   "report_lines": {"file": ..., "lines": [{"port": ..., "result": ...}]}:
//                   the file is JSON lines, whose ports and results are these,
//                   in any order
//   "nothing_sent_to": "COM6": the run put nothing on that instrument's line;
//                   checked by a read run after it, whose own commands must be
//                   the only ones the instrument got since the step began
//   "background": true: the run goes on beside the next steps and is ended
//                   with the case; "until_log" {"port", "text"} waits for its
//                   trace in an instrument's log first
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child.hpp"
#include "console_encoding.hpp"

namespace dm::win32::cli_driver {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto runLimit = 120s;
constexpr auto logLimit = 60s;

const Json& table() {
    static const Json cases = Json::parse(fileText(windowsPath(DM_CLI_CASES_FILE)), nullptr, false);
    return cases;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    if (table().is_object()) {
        for (const auto& testCase : table().at("cases")) {
            names.push_back(testCase.at("name"));
        }
    }
    return names;
}

std::map<std::string, std::string> definitions() {
    return {{"cli", environmentPath("DM_CLI_EXE")},
            {"window_driver", environmentPath("DM_WINDOW_DRIVER_EXE")},
            {"dualmaster", environmentPath("DM_WINDOW_EXE")},
            {"log.COM6", environmentPath("DM_LOG_COM6")},
            {"log.COM8", environmentPath("DM_LOG_COM8")},
            {"log.COM10", environmentPath("DM_LOG_COM10")},
            {"log.COM11", environmentPath("DM_LOG_COM11")},
            {"work", environmentPath("DM_CLI_WORK")}};
}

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

class CliCaseTest : public testing::TestWithParam<std::string> {
protected:
    void runStep(const Json& step) {
        SCOPED_TRACE(step.at("args").dump());
        const std::string program = step.value("program", "cli");
        writeFiles(step.value("files", Json::object()));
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
        ASSERT_TRUE(exitCode) << "still running after " << runLimit.count() << " s" << shown;
        EXPECT_EQ(*exitCode, step.value("exit", 0u)) << shown;
        if (step.contains("stdout_json")) {
            EXPECT_EQ(Json::parse(out, nullptr, false), step["stdout_json"]) << "printed " << out;
        }
        for (const auto& text : step.value("stderr_has", Json::array())) {
            EXPECT_NE(err.find(cli::inConsoleCodePage(text.get<std::string>())), std::string::npos)
                << "standard error lacks \"" << text.get<std::string>() << "\"" << shown;
        }
        if (step.contains("log_has")) {
            const Json& expected = step["log_has"];
            for (const auto& entry : expected.is_array() ? expected : Json::array({expected})) {
                awaitLog(entry);
            }
        }
        if (step.contains("report_lines")) {
            expectReportLines(step["report_lines"]);
        }
        if (step.contains("nothing_sent_to")) {
            expectNothingSent(step["nothing_sent_to"].get<std::string>(), commandsBefore);
        }
    }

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

    void writeFiles(const Json& files) const {
        for (const auto& [name, text] : files.items()) {
            const std::filesystem::path path = wide(expanded(name));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text.get<std::string>();
        }
    }

    // Each line of the report one whole JSON object; the instruments' ports
    // and results those expected, in whatever order the ports finished.
    void expectReportLines(const Json& expected) const {
        using PortResult = std::pair<std::string, std::string>;
        const std::string file = expanded(expected.at("file"));
        std::vector<PortResult> found;
        std::istringstream lines(fileText(wide(file)));
        for (std::string line; std::getline(lines, line);) {
            const Json entry = Json::parse(line, nullptr, false);
            ASSERT_TRUE(entry.is_object()) << "not a whole JSON line in " << file << ": " << line;
            if (entry.value("kind", "") != "instrument") {
                continue;  // the run's summary
            }
            found.emplace_back(entry.value("port", ""), entry.value("result", ""));
        }
        std::vector<PortResult> wanted;
        for (const auto& entry : expected.at("lines")) {
            wanted.emplace_back(entry.at("port"), entry.at("result"));
        }
        std::sort(found.begin(), found.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(found, wanted) << "the report " << file << ": " << fileText(wide(file));
    }

    std::string defined(const std::string& name) const {
        const auto found = definitions_.find(name);
        return found == definitions_.end() ? std::string() : found->second;
    }

    std::unique_ptr<Child> start(const std::string& program,
                                 const std::vector<std::string>& arguments) const {
        std::vector<std::wstring> wideArguments;
        for (const auto& argument : arguments) {
            wideArguments.push_back(wide(argument));
        }
        auto child = std::make_unique<Child>(wide(defined(program)), wideArguments);
        EXPECT_TRUE(child->started())
            << "cannot start " << program << " (" << defined(program) << ")";
        return child;
    }

    std::string logOf(const Json& port) const {
        return fileText(wide(defined("log." + port.get<std::string>())));
    }

    void awaitLog(const Json& expected) const {
        const std::string text = expected.at("text");
        EXPECT_TRUE(eventually(
            [&] { return logOf(expected.at("port")).find(text) != std::string::npos; }, logLimit))
            << "the log of " << expected.at("port").get<std::string>() << " lacks \"" << text
            << "\": " << logOf(expected.at("port"));
    }

    // A run that has ended left whatever it sent on the line ahead of the
    // commands of a read run now, and the read waits for the replies to its
    // own: so no time is waited for.
    void expectNothingSent(const std::string& port, std::size_t commandsBefore) const {
        const std::vector<std::string> readsOwn = {"+++@@@AAA=setting\\r\\n", "+++@@@AAA=Ver\\r\\n",
                                                   "+++@@@AAA=?\\r\\n", "+++@@@AAA=working\\r\\n"};
        const auto read = start("cli", {"read", port});
        ASSERT_EQ(read->waitForExit(runLimit), 0u) << "the read after the step: " << read->err();
        const auto commands = receivedCommands(logOf(port));
        const std::vector<std::string> since(
            commands.begin() +
                static_cast<std::ptrdiff_t>(std::min(commandsBefore, commands.size())),
            commands.end());
        EXPECT_EQ(since, readsOwn) << "the instrument on " << port
                                   << " got more than the read's commands: " << logOf(port);
    }

    std::map<std::string, std::string> definitions_ = definitions();
    std::vector<std::unique_ptr<Child>> background_;
};

TEST_P(CliCaseTest, RunsItsSteps) {
    for (const auto& testCase : table().at("cases")) {
        if (testCase.at("name") == GetParam()) {
            for (const auto& step : testCase.at("steps")) {
                runStep(step);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliCaseTest, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// The table itself is read: a case list that cannot be parsed would
// otherwise leave no case to fail.
TEST(CliCaseTable, IsReadAndNamesItsCases) {
    ASSERT_TRUE(table().is_object()) << DM_CLI_CASES_FILE << " is no JSON object";
    EXPECT_FALSE(caseNames().empty());
}

}  // namespace
}  // namespace dm::win32::cli_driver
