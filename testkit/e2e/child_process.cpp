/*
 * Runs a program as a child with pipes on its standard input and output, and lets the caller
 * exchange text with it, signal it and collect its exit status. A failed start leaves pid_ at -1,
 * which the signalling and waiting methods check first. readLine gathers output in buffered_ until
 * it can cut off a whole line. Whichever of waitForExit and stop reaps the child stores the result
 * in status_, because a child can be reaped only once.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace dm::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Exit code 3 gives 3; death by a signal carries no exit code and gives -1.
int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& errorFile) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these descriptors out of spawned programs: a stray copy of toChild[1]
    // would keep the child's input from ending. The dup2 actions below give the child copies
    // without that flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentTexts.size() + 1);
    // argv points into argumentTexts, so that vector must not change before the spawn.
    for (auto& text : argumentTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's ends are closed by now; a copy of fromChild[1] kept here would hide the end of
    // the child's output from readLine.
    input_ = toChild[1];
    output_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
    stop();
    closeInput();
    if (output_ >= 0) {
        ::close(output_);
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Searched before the clock is looked at, so a line already buffered is returned even with
        // a limit of 0.
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char chunk[256];
        const auto count = ::read(output_, chunk, sizeof chunk);
        if (count <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(count));
    }
}

bool ChildProcess::writeInput(std::string_view bytes) {
    // A child that stops reading makes the write fail with EPIPE instead of
    // ending the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    bool whole = true;
    while (!bytes.empty() && input_ >= 0) {
        const auto written = ::write(input_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            whole = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    closeInput();
    return whole;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProcess::interrupt() {
    // Once the child is reaped, its pid may belong to another process.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGINT);
    }
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_ && pid_ > 0) {
        int status = 0;
        // Checked before the deadline, so a limit of 0 still looks once.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = exitStatusOf(status);
            break;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int ChildProcess::stop() {
    // kill with pid -1 would signal every process the test has permission to signal.
    if (pid_ <= 0) {
        return -1;
    }
    if (!status_) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = exitStatusOf(status);
    }
    return *status_;
}

}  // namespace dm::e2e
