#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "port_holder.hpp"
#include "pseudo_terminal.hpp"
#include "virtual_instrument.hpp"

namespace dm::e2e {

// What a finished run of dualmaster-cli left.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A running dualmaster-cli: its standard output read line by line, its
// standard error kept in a file.
class RunningCli {
public:
    RunningCli(const std::vector<std::string>& arguments, std::filesystem::path errorFile);
    std::optional<std::string> readLine(std::chrono::milliseconds limit) {
        return process_->readLine(limit);
    }
    bool writeInput(std::string_view bytes) { return process_->writeInput(bytes); }
    void interrupt() { process_->interrupt(); }
    pid_t pid() const { return process_->pid(); }
    // Waits until its standard error holds `text`; false after `limit`.
    bool awaitError(const std::string& text, std::chrono::milliseconds limit) const;
    // Reads the rest of the output and waits for the end.
    CliRun finish(std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::string errors() const;

private:
    std::filesystem::path errorFile_;
    std::unique_ptr<ChildProcess> process_;
    std::string out_;
};

// Each test has its own runtime folder, so that the CLI finds exactly the
// instruments the test starts, on COM900 and up.
class CliTest : public testing::Test {
protected:
    static constexpr std::int32_t port = VirtualInstrument::comNumber;
    static std::string portName(std::int32_t number = port) {
        return "COM" + std::to_string(number);
    }

    void SetUp() override;

    std::unique_ptr<VirtualInstrument> startInstrument(std::vector<std::string> options = {},
                                                       std::int32_t number = port);
    std::unique_ptr<RunningCli> launch(const std::vector<std::string>& arguments);
    CliRun run(const std::vector<std::string>& arguments) { return launch(arguments)->finish(); }
    // The command lines that reached the instrument (always in its setting
    // window) before those of a `read` run now. A run that has ended left
    // whatever it sent on the line ahead of the read's commands, and the read
    // waits for the instrument's replies: so this tells what an earlier run
    // sent without waiting for a time.
    std::vector<std::string> commandsAheadOfARead(const VirtualInstrument& instrument);
    std::filesystem::path writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::filesystem::path& file) const;
    // A file of JSON lines, each parsed (a line that is not whole fails the test).
    std::vector<nlohmann::json> jsonLines(const std::filesystem::path& file) const;

    // The instrument's values unless told otherwise, as `read --json` gives them.
    static nlohmann::json instrumentDefaults();

    testing_support::TemporaryFolder folder;
    std::filesystem::path linkFolder = folder.path() / "dualmaster" / "ports";
    int launched_ = 0;
};

// Polls until `done`; false after `limit`. For events that leave a trace
// only in a file (a log line, a link).
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// The records of instruments among a report's, without the run's summary.
std::vector<nlohmann::json> instrumentRecords(std::vector<nlohmann::json> records);

// The command lines the instrument received, in order.
std::vector<std::string> receivedCommands(const VirtualInstrument& instrument);

// The dualmaster-cli of this build, for a case that starts it another way.
[[nodiscard]] std::string cliProgram();
// The instrument is in working mode, as its log tells: never put in setting
// mode, or returned to working mode since.
bool leftInWorkingMode(const VirtualInstrument& instrument);

}  // namespace dm::e2e
