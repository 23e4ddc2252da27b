// dualmaster-cli's command line: the input's fields (separated by zero bytes)
// are the words after the program's name, read in both languages. Whatever
// they are, the reader gives the help, the version, a command line to run or
// one problem with a short message in both languages; it never throws, and a
// line to run holds only values the program takes. An exception that
// escapes (CLI11's own, say) ends the run as a finding of its own.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/command_line.hpp"
#include "fuzz_support.hpp"

namespace {

using dm::fuzz::require;
using namespace dm::cli;

// A message quotes a word cut after 40 characters, escaped: never the input.
constexpr std::size_t longestMessage = 1024;

void checkLine(const CommandLine& line) {
    const bool takesPort = line.command == Command::read || line.command == Command::write;
    require(!takesPort || line.port > 0, "read and write have a port");
    require(std::ranges::all_of(line.provision.ports, [](std::int32_t port) { return port > 0; }),
            "provision's ports are ports");
    require(line.waitSeconds >= 0 && line.waitSeconds <= maximumWaitSeconds,
            "--wait is within a day");
    require(line.provision.count >= 0, "--count is a count");
    require(!(line.verbose && line.quiet), "never -v with --quiet");
    const bool takesProfile = line.command == Command::write ||
                              line.command == Command::provision || line.command == Command::check;
    require(takesProfile != line.profileArguments.empty(),
            "a profile for the commands that take one, none for the others");
    require(!line.provision.reportPath || !line.provision.reportPath->empty(),
            "a report is a path, never empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dm::fuzz::Fields fields(data, size);
    std::vector<std::string> words{"dualmaster-cli"};
    if (size > 0) {
        for (const std::string_view field : fields.from(0)) {
            words.emplace_back(field);
        }
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    (void)earlyOptions(argv);
    for (const Language language : {Language::chinese, Language::english}) {
        const ParsedCommandLine parsed = parseCommandLine(argv, language);
        switch (parsed.outcome) {
            case ParsedCommandLine::Outcome::badUsage:
                require(!parsed.problem.chinese.empty() && !parsed.problem.english.empty(),
                        "a problem is named in both languages");
                require(parsed.problem.chinese.size() < longestMessage &&
                            parsed.problem.english.size() < longestMessage,
                        "a problem's message is short");
                break;
            case ParsedCommandLine::Outcome::run:
                checkLine(parsed.line);
                break;
            case ParsedCommandLine::Outcome::help:
                require(!parsed.help.empty(), "the help has words");
                break;
            case ParsedCommandLine::Outcome::version:
                break;
        }
    }
    return 0;
}
