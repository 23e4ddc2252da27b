#pragma once

// dualmaster-cli's whole command line run in the test's process, on a
// platform the test made, with what it printed captured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_app.hpp"

namespace dm::cli {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `arguments` without the program's name.
inline Outcome runCommandLine(const std::vector<std::string>& arguments, CliPlatform& platform,
                              Console& console) {
    std::vector<const char*> argv{"dualmaster-cli"};
    argv.reserve(arguments.size() + 1);
    for (const std::string& word : arguments) {
        argv.push_back(word.c_str());
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.exitCode = runCli(static_cast<int>(argv.size()), argv.data(), platform, console);
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

}  // namespace dm::cli
