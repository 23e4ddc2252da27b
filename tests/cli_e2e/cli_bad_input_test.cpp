// The bad-input table (tests/cli_cases/bad_inputs.hpp) against the Linux
// program: each case refused with exit code 1 and its message, also as a
// JSON object where the command takes --json, and nothing sent to the
// instrument on the port the case names.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "bad_inputs.hpp"
#include "cli_run.hpp"

namespace dm::cli_cases {
// Found by its argument's namespace: a case is named, not dumped as bytes.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }
}  // namespace dm::cli_cases

namespace dm::e2e {
namespace {

using cli_cases::BadInput;

const std::string sentinel = "bad-input-sentinel";

class CliBadInputTest : public CliTest, public testing::WithParamInterface<BadInput> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (const char* before = std::getenv("LC_ALL")) {
            localeBefore_ = before;
        }
        ::setenv("LC_ALL", cli_cases::englishLocale, 1);
    }
    void TearDown() override {
        if (localeBefore_) {
            ::setenv("LC_ALL", localeBefore_->c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }

    // A line written to the instrument's terminal now reaches it after
    // anything a run sent before: once the instrument has logged it, every
    // earlier command is in its log too.
    std::vector<std::string> commandsBeforeTheSentinel(const VirtualInstrument& instrument) const {
        const int terminal = ::open(instrument.terminalPath().c_str(), O_WRONLY | O_NOCTTY);
        EXPECT_GE(terminal, 0) << instrument.terminalPath();
        termios raw{};
        ::tcgetattr(terminal, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal, TCSANOW, &raw);
        const std::string line = sentinel + "\r\n";
        EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(terminal);
        EXPECT_TRUE(eventually([&] { return instrument.logHas(sentinel); })) << instrument.log();
        std::vector<std::string> commands = receivedCommands(instrument);
        std::erase_if(commands,
                      [](const std::string& command) { return command.starts_with(sentinel); });
        return commands;
    }

private:
    std::optional<std::string> localeBefore_;
};

TEST_P(CliBadInputTest, IsRefusedWithItsMessageAndSendsNothing) {
    const BadInput& bad = GetParam();
    const auto instrument = startInstrument({"--setting-window", "0"});
    for (const auto& file : bad.files) {
        writeFile(file.name, file.bytes);
    }
    const auto fifo = folder.path() / "fifo";
    if (bad.posixOnly) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    const std::vector<std::string> words =
        cli_cases::wordsOf(bad, portName(), folder.path().string(), "/dev/zero", fifo.string());
    for (const bool json : {false, true}) {
        if (json && bad.error.empty()) {
            continue;
        }
        std::vector<std::string> arguments = words;
        if (json) {
            arguments.push_back("--json");
        }
        auto cli = launch(arguments);
        cli->writeInput(bad.input.value_or(""));
        const CliRun run = cli->finish();
        for (const std::string& problem :
             cli_cases::problemsOf(bad, json, {run.exitCode, run.out, run.err}, portName())) {
            ADD_FAILURE() << (json ? "with --json: " : "") << problem;
        }
    }
    EXPECT_EQ(commandsBeforeTheSentinel(*instrument), std::vector<std::string>{})
        << instrument->log();
}

INSTANTIATE_TEST_SUITE_P(Table, CliBadInputTest, testing::ValuesIn(cli_cases::badInputs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dm::e2e
