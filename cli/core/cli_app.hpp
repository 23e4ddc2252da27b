#pragma once

#include "cli_platform.hpp"
#include "output/console.hpp"

namespace dm::cli {

// The whole program after the platform's start: parses the command line,
// runs the command over the platform's pieces and gives the exit code.
int runCli(int argc, const char* const* argv, const CliPlatform& platform, Console& console);

}  // namespace dm::cli
