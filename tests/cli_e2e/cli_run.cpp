/*
 * Runs the CLI as a child process against virtual instruments and gathers what a test judges: exit
 * code, output, error text, report records and the instruments' logs. SetUp points the environment
 * at the test's own folder and must come before a launch, because a child takes its environment
 * when it starts. Standard output is read line by line from the process, while standard error goes
 * to a file that can be searched during the run. The log helpers work on the instrument's text
 * log, so they show what reached the instrument, not what the CLI claims to have sent.
 */
#include "cli_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace dm::e2e {

// The child is given the member, as the parameter has been moved from by then; errorFile_ must
// therefore be declared before process_.
RunningCli::RunningCli(const std::vector<std::string>& arguments, std::filesystem::path errorFile)
    : errorFile_(std::move(errorFile)),
      process_(std::make_unique<ChildProcess>(DM_CLI_PATH, arguments, errorFile_)) {}

// One deadline covers both reading and waiting: with a limit of 10 s, 4 s spent on output leave 6
// s for the exit. Output is drained first, because a child blocked on a full pipe could not exit.
CliRun RunningCli::finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const auto line =
               process_->readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now()))) {
        out_ += *line + "\n";
    }
    const auto status = process_->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    // Without an exit status in time the code is -1, which matches none of the codes the tests
    // expect.
    return {status.value_or(-1), out_, errors()};
}

std::string RunningCli::errors() const {
    std::ifstream file(errorFile_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Searches all the error text so far, so a message printed before the call counts too.
bool RunningCli::awaitError(const std::string& text, std::chrono::milliseconds limit) const {
    return eventually([&] { return errors().find(text) != std::string::npos; }, limit);
}

// Tests the condition before the clock, so it is tried at least once even with a limit of zero,
// and once more after the last sleep.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void CliTest::SetUp() {
    // The CLI finds its port links under the runtime folder, as the window does.
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    // Claims of its own too: the user's are shared by every test running at once.
    ::setenv("DUALMASTER_CLAIMS", (folder.path() / "claims").c_str(), 1);
    std::filesystem::create_directories(linkFolder);
}

std::unique_ptr<VirtualInstrument> CliTest::startInstrument(std::vector<std::string> options,
                                                            std::int32_t number) {
    auto instrument = std::make_unique<VirtualInstrument>(linkFolder, std::move(options), number);
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the instrument is
    // handed back even when it is not ready.
    EXPECT_TRUE(instrument->ready()) << instrument->log();
    return instrument;
}

// The counter gives each launch an error file of its own, cli-1.err, then cli-2.err, so two
// running at once do not mix their messages.
std::unique_ptr<RunningCli> CliTest::launch(const std::vector<std::string>& arguments) {
    return std::make_unique<RunningCli>(
        arguments, folder.path() / ("cli-" + std::to_string(++launched_) + ".err"));
}

std::filesystem::path CliTest::writeFile(const std::string& name,
                                         const std::string& content) const {
    auto file = folder.path() / name;
    // The temporary stream is closed at the end of this statement, so the content is written out
    // before a CLI is given the path.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

// A file that cannot be opened gives an empty string, not an error.
std::string CliTest::readFile(const std::filesystem::path& file) const {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<nlohmann::json> CliTest::jsonLines(const std::filesystem::path& file) const {
    std::vector<nlohmann::json> lines;
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(nlohmann::json::parse(line));  // throws, failing the test, on a cut line
    }
    return lines;
}

// Keeps only the records of kind "instrument", in their order. Each record must have a kind, as
// the lookup on a const object cannot add a missing one.
std::vector<nlohmann::json> instrumentRecords(std::vector<nlohmann::json> records) {
    std::erase_if(records,
                  [](const nlohmann::json& record) { return record["kind"] != "instrument"; });
    return records;
}

nlohmann::json CliTest::instrumentDefaults() {
    return {{"version", "V1.00"},   {"com1.baud", 9600},     {"com1.parity", "none"},
            {"com2.baud", 19200},   {"com2.parity", "even"}, {"com3.baud", 38400},
            {"com3.parity", "odd"}, {"com4.baud", 115200},   {"com4.parity", "none"},
            {"timeout", 1000},      {"poll_interval", 200}};
}

std::vector<std::string> receivedCommands(const VirtualInstrument& instrument) {
    std::vector<std::string> commands;
    std::istringstream log(instrument.log());
    for (std::string line; std::getline(log, line);) {
        const auto start = line.find("received \"");
        if (start != std::string::npos) {
            // Skips the 10 characters of the marker, quote included; the command then runs up to
            // the closing quote, colon and space.
            const auto text = line.substr(start + 10);
            commands.push_back(text.substr(0, text.find("\": ")));
        }
    }
    return commands;
}

// The last mode change in the log decides. An instrument that never entered setting mode counts as
// being in working mode.
bool leftInWorkingMode(const VirtualInstrument& instrument) {
    std::istringstream log(instrument.log());
    bool setting = false;
    for (std::string line; std::getline(log, line);) {
        if (line.ends_with("\": setting mode")) {
            setting = true;
        } else if (line.ends_with("\": working mode")) {
            setting = false;
        }
    }
    return !setting;
}

// Sends a read of its own and strips its four commands from the end of the log; what remains was
// sent earlier. If the log holds just those four, the result is empty. The read also has to
// succeed, so the port must be free again by then.
std::vector<std::string> CliTest::commandsAheadOfARead(const VirtualInstrument& instrument) {
    const std::vector<std::string> readsOwn = {"+++@@@AAA=setting\\r\\n", "+++@@@AAA=Ver\\r\\n",
                                               "+++@@@AAA=?\\r\\n", "+++@@@AAA=working\\r\\n"};
    const CliRun read = run({"read", portName(instrument.linkNumber())});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    std::vector<std::string> commands = receivedCommands(instrument);
    // The size is checked first, as the backward comparison would otherwise run past the start of
    // a shorter list.
    if (commands.size() < readsOwn.size() ||
        !std::equal(readsOwn.rbegin(), readsOwn.rend(), commands.rbegin())) {
        ADD_FAILURE() << "the read's own commands are not the last: " << instrument.log();
        return commands;
    }
    commands.resize(commands.size() - readsOwn.size());
    return commands;
}

std::string cliProgram() { return DM_CLI_PATH; }

}  // namespace dm::e2e
