#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "language/language.hpp"
#include "language/message_format.hpp"
#include "records/records_command.hpp"
#include "records/station_records.hpp"
#include "session/pace.hpp"

namespace dm::cli {

enum class Command { ports, read, write, provision, check, records };

inline constexpr int maximumWaitSeconds = 86400;  // a day

// The production line's options.
struct ProvisionOptions {
    // --port (repeated) and --ports, by number, each once; none: each port
    // that appears.
    std::vector<std::int32_t> ports;
    Pace pace = Pace::window;   // --pace
    bool checkVersion = false;  // --check-version
    std::optional<std::string> reportPath;
    int count = 0;  // --count: stop after this many instruments; 0: at Ctrl+C only
    // --station, --operator, --report-csv, --db, --db-buffer (the report's
    // path is reportPath).
    RecordOptions records;
};

// What the command line asks for, each part checked and in the form the
// program uses it. Nothing in it has touched a file or a port.
struct CommandLine {
    Command command = Command::ports;
    bool verbose = false;
    bool quiet = false;
    bool json = false;
    std::optional<Language> language;  // --lang
    std::int32_t port = 0;             // read, write
    // write: one profile, or key=value...; provision and check: the profile.
    std::vector<std::string> profileArguments;
    // write, provision: go on where no port claim can be held, so that
    // another dualmaster program on the same port is not kept out.
    bool withoutClaims = false;
    int waitSeconds = 0;        // read, write; 0: no wait
    Pace pace = Pace::window;   // read, write: --pace
    bool checkVersion = false;  // write: --check-version
    ProvisionOptions provision;
    RecordsQuery records;  // records
};

struct [[nodiscard]] ParsedCommandLine {
    enum class Outcome { run, help, version, badUsage };
    Outcome outcome = Outcome::run;
    // What was read. With badUsage it still holds the port named, when that
    // is a port, for the failure to name.
    CommandLine line;
    std::string help;       // help: the text, in the language given
    BilingualText problem;  // badUsage: what is wrong, naming the word
};

// The words after the program's name (argv without argv[0] is not needed:
// `arguments` is argv whole). The help and every problem are in `language`.
// CLI11 reads the words; every value is a text checked here, so that no
// message is CLI11's own English.
[[nodiscard]] ParsedCommandLine parseCommandLine(std::span<const char* const> arguments,
                                                 Language language);

// What must be known before the command line is parsed, taken from the
// words as they are: the word of --lang (the help and its errors are in that
// language) and whether --json was given (a usage error is then also one
// JSON object).
struct EarlyOptions {
    std::optional<std::string> languageWord;
    bool json = false;
};
[[nodiscard]] EarlyOptions earlyOptions(std::span<const char* const> arguments);

// The port a command line names (read, write, provision with one port), 0
// if none or several.
[[nodiscard]] std::int32_t portNamed(const CommandLine& line);

}  // namespace dm::cli
