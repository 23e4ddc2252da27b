// How long `dualmaster-cli write COM9000 PROFILE` takes to refuse profiles that
// are not profiles: a 50 MB file, /dev/zero, a value nested 100,000 deep, a
// FIFO nobody writes to, and two numbers beyond a double. Each run is cut
// after a time limit and under a memory limit, so that a program that blocks,
// reads forever or overflows its stack shows as such instead of taking the
// machine with it. A plain program printing a table:
//   profile_refusal_bench [dualmaster-cli [seconds per run (10)]]
// (another dualmaster-cli, such as an older build, may be named to compare).
// COM9000 has no device, and the runs get a port link folder of their own: a
// profile that is accepted ends with the port missing, no line touched.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr rlim_t memoryLimit = rlim_t{2} << 30;  // 2 GiB of address space

struct Outcome {
    double seconds = 0;
    std::string status;  // "exit 1", "signal 11", "still running: killed"
    std::string firstLine;
};

std::string firstLineOf(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    std::size_t cut = std::min<std::size_t>(line.size(), 110);
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) {
        --cut;  // not inside a UTF-8 character
    }
    return cut < line.size() ? line.substr(0, cut) + "..." : line;
}

Outcome timedRun(const std::string& program, const std::string& profile, const fs::path& folder,
                 std::chrono::seconds limit) {
    const fs::path errors = folder / "errors.txt";
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit memory{memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        const int quiet = ::open("/dev/null", O_RDWR);
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(errorFile, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "write", "COM9000", profile.c_str(), nullptr);
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() - started > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            outcome.status = "still running after " + std::to_string(limit.count()) + " s: killed";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (outcome.status.empty()) {
        outcome.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                           : "signal " + std::to_string(WTERMSIG(status));
    }
    outcome.firstLine = firstLineOf(errors);
    return outcome;
}

void write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : DM_CLI_PATH;
    const std::chrono::seconds limit(argc > 2 ? std::atoi(argv[2]) : 10);
    std::string folderPattern = (fs::temp_directory_path() / "dm-refusal-XXXXXX").string();
    if (::mkdtemp(folderPattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = folderPattern;

    const std::string padding(50'000'000, ' ');
    write(folder / "50mb.json", "{\"timeout\": 100}" + padding);
    const std::size_t depth = 100'000;
    write(folder / "deep.json",
          "{\"timeout\": " + std::string(depth, '[') + std::string(depth, ']') + "}");
    write(folder / "exponent.json", "{\"timeout\": 1e999}");
    write(folder / "digits.json", "{\"timeout\": 1" + std::string(1'000'000, '0') + "}");
    ::mkfifo((folder / "profile.fifo").c_str(), 0600);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"50 MB profile", (folder / "50mb.json").string()},
        {"/dev/zero", "/dev/zero"},
        {"100,000-deep value", (folder / "deep.json").string()},
        {"FIFO, no writer", (folder / "profile.fifo").string()},
        {"{\"timeout\": 1e999}", (folder / "exponent.json").string()},
        {"million-digit integer", (folder / "digits.json").string()},
    };
    std::printf("%s, each run cut after %lld s and at 2 GiB\n", program.c_str(),
                static_cast<long long>(limit.count()));
    std::printf("%-24s %10s  %-34s %s\n", "profile", "seconds", "outcome", "first line on stderr");
    for (const auto& [name, profile] : cases) {
        const Outcome outcome = timedRun(program, profile, folder, limit);
        std::printf("%-24s %10.3f  %-34s %s\n", name.c_str(), outcome.seconds,
                    outcome.status.c_str(), outcome.firstLine.c_str());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
