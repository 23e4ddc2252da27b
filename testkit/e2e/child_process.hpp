#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm::e2e {

// A program started for a test: its standard input and output are pipes to
// the test, its standard error goes to a file. Stopped (SIGTERM) when the
// object goes.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& errorFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line of its output without the line end; none at end of
    // output or after `limit`.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Writes to its standard input, then closes it; false when it stopped
    // reading first (it ended, or closed its input).
    bool writeInput(std::string_view bytes);
    void closeInput();
    // SIGINT, as Ctrl+C sends it; does not wait.
    void interrupt();
    // SIGTERM, then waits; the exit status, or -1 when it did not exit by
    // itself (signal).
    int stop();
    // Waits for it to end by itself, up to `limit`; the exit status, none if
    // still running.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::optional<int> status_;
};

}  // namespace dm::e2e
