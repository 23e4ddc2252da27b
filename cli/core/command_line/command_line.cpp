/*
 * Declares the commands and their options to CLI11, then reads what CLI11 kept into a CommandLine
 * or into one bilingual problem. CLI11 is set to let most mistakes through (extra words, repeated
 * options, missing values), and the checks here put them into words. A CommandLineReader serves
 * one parse: its constructor builds the parser, read() runs it and then the checks in a fixed
 * order, and the first problem ends the reading. earlyOptions stands apart and scans the raw
 * words, for what must be known before a reader exists.
 */
#include "command_line/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "command_line/help_formatter.hpp"
#include "command_line/help_texts.hpp"
#include "language/messages.hpp"
#include "language/texts.hpp"
#include "records/record_help_texts.hpp"
#include "records/record_messages.hpp"
#include "station/station_options.hpp"

namespace dm::cli {

namespace {

constexpr std::string_view flagGiven = "true";  // what CLI11 keeps for a flag without "="

// A value of an option given at most once: none when it is not given.
struct OptionValue {
    std::optional<std::string> value;
    std::optional<BilingualText> problem;
};

// An option that takes a value is read as text: CLI11 keeps each time it is
// given, also without a value, and the checks here name what is wrong.
OptionValue valueOf(const CLI::Option* option) {
    // Null is an option the command does not have; it reads as not given, so callers need not ask
    // which command they are reading.
    if (option == nullptr || option->count() == 0) {
        return {};
    }
    const std::string name = option->get_name();
    if (option->count() > 1) {
        return {std::nullopt, fill(message::optionRepeated, name)};
    }
    const std::vector<std::string>& results = option->results();
    // Refusing the empty value here lets callers use "" for an option that was not given, without
    // mixing up the two.
    if (results.empty() || results.front().empty()) {
        return {std::nullopt, fill(message::optionNeedsValue, name)};
    }
    return {results.front(), std::nullopt};
}

// A flag given as "--json=yes" carries a value it does not take; one given
// twice is a mistake, as an option given twice is.
std::optional<BilingualText> flagProblem(const CLI::Option* flag) {
    if (flag == nullptr) {
        return std::nullopt;
    }
    if (flag->count() > 1) {
        return fill(message::optionRepeated, flag->get_name());
    }
    for (const std::string& result : flag->results()) {
        // "--json=true" leaves the same result as "--json" and passes; "--json=yes" is refused.
        if (result != flagGiven) {
            return fill(message::flagTakesNoValue, flag->get_name());
        }
    }
    return std::nullopt;
}

bool given(const CLI::Option* flag) { return flag != nullptr && flag->count() > 0; }

// Digits only, from `minimum` to `maximum`.
std::optional<int> wholeNumberIn(std::string_view text, int minimum, int maximum) {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The first character is checked because from_chars takes a minus sign: "-0" would otherwise
    // pass as 0. "12x" fails as `stop` is not at the end, and a number too large for int fails by
    // `error`.
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc{} ||
        stop != end || number < minimum || number > maximum) {
        return std::nullopt;
    }
    return number;
}

// A lone "-" is an argument, the profile on standard input, so an option word needs a second
// character.
bool isOptionWord(const std::string& word) { return word.size() > 1 && word.front() == '-'; }

// The words of one command and what CLI11 made of them.
struct CommandOptions {
    Command command = Command::ports;
    CLI::App* app = nullptr;
    // An option that the command does not have stays null. flagProblem, given and valueOf accept
    // that, which lets readCommand ask the same questions of each command.
    CLI::Option* port = nullptr;
    CLI::Option* profile = nullptr;
    CLI::Option* json = nullptr;
    CLI::Option* wait = nullptr;
    CLI::Option* withoutClaims = nullptr;  // write, provision
    CLI::Option* pace = nullptr;           // read, write, provision
    CLI::Option* checkVersion = nullptr;   // write, provision
    // provision
    CLI::Option* provisionPort = nullptr;
    CLI::Option* portRange = nullptr;
    CLI::Option* report = nullptr;
    CLI::Option* count = nullptr;
    // provision's records, and the records command
    CLI::Option* station = nullptr;
    CLI::Option* operatorName = nullptr;
    CLI::Option* reportCsv = nullptr;
    CLI::Option* database = nullptr;
    CLI::Option* databaseBuffer = nullptr;
    CLI::Option* since = nullptr;
    CLI::Option* until = nullptr;
    CLI::Option* result = nullptr;
    CLI::Option* csv = nullptr;
    std::vector<std::string> profileWords;  // write: what CLI11 took for its profile
};

// The constructor must have declared a command's options before read() runs, since the read
// functions look at the CLI::Option pointers kept in CommandOptions. Those pointers belong to app_
// and are good for as long as the reader lives.
class CommandLineReader {
public:
    explicit CommandLineReader(Language language);

    ParsedCommandLine read(std::span<const char* const> arguments);

private:
    std::string say(const Message<0>& words) const { return std::string(words.in(language_)); }
    void inLanguage(CLI::App& app) const;
    CommandOptions& addCommand(Command command, const char* name, const Message<0>& description,
                               bool takesProfile);
    CLI::Option* addFlag(CLI::App& app, const std::string& name,
                         const Message<0>& description) const;
    CLI::Option* addText(CLI::App& app, const std::string& name,
                         const Message<0>& description) const;
    CLI::Option* addValueOption(CLI::App& app, const std::string& name,
                                const Message<0>& description, const Message<0>& value) const;
    CLI::Option* addPort(CommandOptions& command) const;
    void addProvisionOptions(CommandOptions& provision) const;
    void addRecordsOptions(CommandOptions& records) const;

    const CommandOptions* chosen() const;
    std::optional<BilingualText> missingArgument() const;
    std::optional<BilingualText> unexpectedWords() const;
    // These readers return the first problem they meet, or none. What they filled in before the
    // problem stays in the line.
    std::optional<BilingualText> readCommonOptions(CommandLine& line) const;
    std::optional<BilingualText> readCommand(const CommandOptions& command,
                                             CommandLine& line) const;
    std::optional<BilingualText> readProvisionOptions(const CommandOptions& provision,
                                                      ProvisionOptions& options) const;
    static std::optional<BilingualText> readRecordOptions(const CommandOptions& provision,
                                                          RecordOptions& options);
    static std::optional<BilingualText> readRecordsQuery(const CommandOptions& records,
                                                         RecordsQuery& query);
    void readPortNamed(CommandLine& line) const;

    Language language_;
    CLI::App app_;
    CLI::Option* version_ = nullptr;
    CLI::Option* verbose_ = nullptr;
    CLI::Option* quiet_ = nullptr;
    CLI::Option* languageOption_ = nullptr;
    // Held by pointer so that a command's address never changes: the constructor keeps references
    // while more commands are added, and CLI11 writes into profileWords where it was bound.
    std::vector<std::unique_ptr<CommandOptions>> commands_;
};

CommandLineReader::CommandLineReader(Language language)
    : language_(language), app_(say(help::program), "dualmaster-cli") {
    // Set before the first command is added, because a CLI11 subcommand takes over its parent's
    // formatter and fallthrough when it is created.
    app_.formatter(std::make_shared<HelpFormatter>(language));
    inLanguage(app_);
    // No command at all is let through here, so that unexpectedWords can say that one is needed;
    // more than one is not taken.
    app_.require_subcommand(0, 1);
    // Lets the program's own options stand after the command too, as in "read COM5 -v".
    app_.fallthrough();
    // Words that CLI11 does not know are kept for unexpectedWords instead of ending the parse with
    // CLI11's own error.
    app_.allow_extras();
    app_.footer(help::profileFooter(language) + "\n\n" + help::exitCodesFooter(language) + "\n\n" +
                say(help::commandHelp));
    version_ = addFlag(app_, "--version", help::versionFlag);
    verbose_ = addFlag(app_, "-v,--verbose", help::verbose);
    quiet_ = addFlag(app_, "-q,--quiet", help::quiet);
    // Set up as addValueOption does it, but the value's name is the same in both languages and so
    // is not a message.
    languageOption_ = addText(app_, "--lang", help::language)
                          ->expected(0, 1)
                          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                          ->type_name("zh|en");

    CommandOptions& ports = addCommand(Command::ports, "ports", help::ports, false);
    ports.json = addFlag(*ports.app, "--json", help::portsJson);

    CommandOptions& read = addCommand(Command::read, "read", help::read, false);
    addPort(read);
    read.json = addFlag(*read.app, "--json", help::readJson);
    read.wait = addValueOption(*read.app, "--wait", help::wait, help::secondsValue);
    read.pace = addValueOption(*read.app, "--pace", help::pace, help::paceValue);

    CommandOptions& write = addCommand(Command::write, "write", help::write, true);
    // PORT has to be added before the profile: CLI11 fills arguments in the order they were added,
    // so in "write COM5 a.json" the first word becomes the port.
    addPort(write);
    // Bound to a list, so that CLI11 takes one word or more.
    const std::string profileOrValues = say(help::profileOrValues);
    write.profile = write.app->add_option("PROFILE_OR_VALUES", write.profileWords, profileOrValues)
                        ->required()
                        ->type_name("");
    write.json = addFlag(*write.app, "--json", help::writeJson);
    write.wait = addValueOption(*write.app, "--wait", help::wait, help::secondsValue);
    write.withoutClaims = addFlag(*write.app, "--without-claims", help::withoutClaims);
    write.pace = addValueOption(*write.app, "--pace", help::pace, help::paceValue);
    write.checkVersion = addFlag(*write.app, "--check-version", help::checkVersion);

    CommandOptions& provision = addCommand(Command::provision, "provision", help::provision, true);
    provision.profile =
        addText(*provision.app, "PROFILE", help::profile)->required()->type_name("");
    addProvisionOptions(provision);
    provision.withoutClaims = addFlag(*provision.app, "--without-claims", help::withoutClaims);

    CommandOptions& check = addCommand(Command::check, "check", help::check, true);
    check.profile = addText(*check.app, "PROFILE", help::profile)->required()->type_name("");
    check.json = addFlag(*check.app, "--json", help::checkJson);

    CommandOptions& records = addCommand(Command::records, "records", help::recordsCommand, false);
    addRecordsOptions(records);
}

// The groups and the help flag in the language, for the program and for
// each command (CLI11 gives a command its own help flag, in English).
void CommandLineReader::inLanguage(CLI::App& app) const {
    // The default group reaches only options added after this call, so inLanguage has to come
    // before the first addFlag or addText on the same app.
    app.option_defaults()->group(say(help::optionsGroup));
    app.set_help_flag("-h,--help", say(help::helpFlag));
}

// Creates the CLI11 subcommand and the record of its options together. The caller adds the options
// through the reference returned, which stays good when later commands are added.
CommandOptions& CommandLineReader::addCommand(Command command, const char* name,
                                              const Message<0>& description, bool takesProfile) {
    auto options = std::make_unique<CommandOptions>();
    options->command = command;
    options->app = app_.add_subcommand(name, say(description));
    options->app->group(say(help::commandsGroup));
    options->app->allow_extras();
    inLanguage(*options->app);
    // The footer explains profiles only for the commands that take one; the exit codes follow for
    // each command.
    options->app->footer((takesProfile ? help::profileFooter(language_) + "\n\n" : std::string()) +
                         help::exitCodesFooter(language_));
    commands_.push_back(std::move(options));
    return *commands_.back();
}

CLI::Option* CommandLineReader::addFlag(CLI::App& app, const std::string& name,
                                        const Message<0>& description) const {
    // Has to be const: CLI11 takes a const string in this place as the description, but a plain
    // one as the variable that receives the value. addText depends on the same rule.
    const std::string words = say(description);
    return app.add_flag(name, words);
}

// An option or an argument that CLI11 keeps as text.
CLI::Option* CommandLineReader::addText(CLI::App& app, const std::string& name,
                                        const Message<0>& description) const {
    const std::string words = say(description);
    return app.add_option(name, words);
}

CLI::Option* CommandLineReader::addValueOption(CLI::App& app, const std::string& name,
                                               const Message<0>& description,
                                               const Message<0>& value) const {
    // valueOf relies on these settings: expected(0, 1) lets the value be left out, and TakeAll
    // keeps each repetition. By CLI11's defaults both mistakes would throw, and read() could only
    // call the command line unreadable.
    return addText(app, name, description)
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name(say(value));
}

CLI::Option* CommandLineReader::addPort(CommandOptions& command) const {
    // Being required, a missing PORT makes CLI11 throw RequiredError, which missingArgument then
    // puts into words.
    command.port = addText(*command.app, "PORT", help::port)->required()->type_name("");
    return command.port;
}

// The production line's own options.
void CommandLineReader::addProvisionOptions(CommandOptions& provision) const {
    // TakeAll in addValueOption is also what makes a list of ports possible: "--port COM5 --port
    // COM6" keeps both words, and readProvisionOptions takes them together.
    provision.provisionPort =
        addValueOption(*provision.app, "--port", help::provisionPort, help::portValue);
    provision.portRange =
        addValueOption(*provision.app, "--ports", help::portRange, help::rangeValue);
    provision.pace = addValueOption(*provision.app, "--pace", help::pace, help::paceValue);
    provision.report = addValueOption(*provision.app, "--report", help::report, help::fileValue);
    provision.count = addValueOption(*provision.app, "--count", help::count, help::countValue);
    provision.checkVersion = addFlag(*provision.app, "--check-version", help::checkVersion);
    provision.reportCsv =
        addValueOption(*provision.app, "--report-csv", help::reportCsv, help::fileValue);
    provision.database =
        addValueOption(*provision.app, "--db", help::database, help::databaseValue);
    provision.databaseBuffer =
        addValueOption(*provision.app, "--db-buffer", help::databaseBuffer, help::fileValue);
    provision.station = addValueOption(*provision.app, "--station", help::station, help::nameValue);
    provision.operatorName =
        addValueOption(*provision.app, "--operator", help::operatorName, help::nameValue);
}

void CommandLineReader::addRecordsOptions(CommandOptions& records) const {
    CLI::App& app = *records.app;
    // Needed, but not marked as required for CLI11: readRecordsQuery itself tells a --db left out
    // from a --db without its value.
    records.database = addValueOption(app, "--db", help::recordsDatabase, help::databaseValue);
    records.station = addValueOption(app, "--station", help::recordsStation, help::nameValue);
    records.since = addValueOption(app, "--since", help::since, help::timeValue);
    records.until = addValueOption(app, "--until", help::until, help::timeValue);
    records.result = addValueOption(app, "--result", help::result, help::resultValue);
    records.csv = addFlag(app, "--csv", help::csv);
}

// The command named on the line, or null when there is none. At most one can be parsed, as the
// constructor allows no more, so the first match is the answer.
const CommandOptions* CommandLineReader::chosen() const {
    for (const auto& command : commands_) {
        if (command->app->parsed()) {
            return command.get();
        }
    }
    return nullptr;
}

// Called once CLI11 has found that something required is missing. It names the first gap in the
// order of adding: "write" alone lacks PORT, "write COM5" lacks PROFILE_OR_VALUES. None means that
// it found no such gap, and read() goes on to its other checks.
std::optional<BilingualText> CommandLineReader::missingArgument() const {
    if (const CommandOptions* command = chosen()) {
        for (const CLI::Option* option : command->app->get_options()) {
            if (option->get_required() && option->count() == 0) {
                return fill(message::argumentNeeded, command->app->get_name(), option->get_name());
            }
        }
    }
    return std::nullopt;
}

// Looks at the words that CLI11 did not take, those left over by the command included. When this
// returns none, a command was chosen; read() depends on that.
std::optional<BilingualText> CommandLineReader::unexpectedWords() const {
    std::vector<std::string> words = app_.remaining(true);
    // "--" ends the options: every word after it is an argument. CLI11 keeps
    // the mark among the words it did not take.
    if (const auto mark = std::ranges::find(words, "--"); mark != words.end()) {
        words.erase(mark);
    }
    if (words.empty()) {
        return chosen() ? std::nullopt : std::optional(fill(message::commandNeeded));
    }
    const std::string shown = shortened(words.front());
    // Asked first, so that "--bogus" is called an unknown option with or without a command. Other
    // words depend on it: "bogus" alone is an unknown command, while in "ports bogus" it is an
    // unexpected argument.
    if (isOptionWord(words.front())) {
        return fill(message::unknownOption, shown);
    }
    return chosen() ? fill(message::unexpectedArgument, shown)
                    : fill(message::unknownCommand, shown);
}

std::optional<BilingualText> CommandLineReader::readCommonOptions(CommandLine& line) const {
    const OptionValue languageWord = valueOf(languageOption_);
    if (languageWord.problem) {
        return languageWord.problem;
    }
    if (languageWord.value) {
        // The language stays unset when --lang is not given. An unknown word is an error here,
        // although the help's language was chosen before this check.
        line.language = languageNamed(*languageWord.value);
        if (!line.language) {
            return fill(message::badLanguage, shortened(*languageWord.value));
        }
    }
    // Checked before given() is asked, because given() only counts and would take "--quiet=no" as
    // quiet.
    for (const CLI::Option* flag : {verbose_, quiet_}) {
        if (auto problem = flagProblem(flag)) {
            return problem;
        }
    }
    line.verbose = given(verbose_);
    line.quiet = given(quiet_);
    // Refused rather than letting one of the two win, whichever order they were given in.
    if (line.verbose && line.quiet) {
        return fill(message::quietAndVerbose);
    }
    return std::nullopt;
}

// Reads the options of the command chosen. readPortNamed must have run before it, and the line
// must have its required arguments, since the results of PORT are used without looking whether
// there are any.
std::optional<BilingualText> CommandLineReader::readCommand(const CommandOptions& command,
                                                            CommandLine& line) const {
    line.command = command.command;
    if (auto problem = flagProblem(command.json)) {
        return problem;
    }
    line.json = given(command.json);
    if (auto problem = flagProblem(command.withoutClaims)) {
        return problem;
    }
    line.withoutClaims = given(command.withoutClaims);
    if (auto problem = flagProblem(command.checkVersion)) {
        return problem;
    }
    line.checkVersion = given(command.checkVersion);
    if (command.port != nullptr) {
        const std::string& text = command.port->results().front();
        // readPortNamed left 0 when PORT does not name a port, so the text is taken only for the
        // message.
        if (line.port == 0) {
            return fill(message::badPortName, shortened(text));
        }
    }
    if (command.profile != nullptr) {
        // Not empty, as each profile argument is required. Only write can have several words here,
        // its key=value pairs.
        line.profileArguments = command.profile->results();
    }
    const OptionValue wait = valueOf(command.wait);
    if (wait.problem) {
        return wait.problem;
    }
    if (wait.value) {
        // 0 is accepted and means the same as no --wait: the run does not wait for the setting
        // window.
        const auto seconds = wholeNumberIn(*wait.value, 0, maximumWaitSeconds);
        if (!seconds) {
            return fill(message::badWait, shortened(*wait.value), 0, maximumWaitSeconds);
        }
        line.waitSeconds = *seconds;
    }
    if (command.command == Command::provision) {
        // Copied because the station's options are made from line.provision, while the check of
        // the profile itself asks line.checkVersion.
        line.provision.checkVersion = line.checkVersion;
        // Provision leaves here with its --pace unread, since that is judged together with its
        // ports. The pace below is therefore for read and write.
        return readProvisionOptions(command, line.provision);
    }
    if (command.command == Command::records) {
        return readRecordsQuery(command, line.records);
    }
    if (command.pace != nullptr) {
        const OptionValue pace = valueOf(command.pace);
        if (pace.problem) {
            return pace.problem;
        }
        // The default must be a name that paceNamed knows: the message below reads pace.value,
        // which holds nothing when the default was used.
        const std::optional<Pace> chosen = paceNamed(pace.value.value_or("window"));
        if (!chosen) {
            return fill(message::badPace, shortened(*pace.value));
        }
        line.pace = *chosen;
    }
    return std::nullopt;
}

// Called for provision alone, whose options addProvisionOptions has all set, so they are used here
// without a check for null.
std::optional<BilingualText> CommandLineReader::readProvisionOptions(
    const CommandOptions& provision, ProvisionOptions& options) const {
    // --port may be given once for each port; every other option once.
    StationArguments station;
    if (provision.provisionPort->count() > 0) {
        station.ports = provision.provisionPort->results();
        // An empty entry is a --port whose value was left out, as the second one in "--port COM5
        // --port". One such entry refuses the whole list.
        if (station.ports.size() < provision.provisionPort->count() ||
            std::ranges::any_of(station.ports,
                                [](const std::string& port) { return port.empty(); })) {
            return fill(message::optionNeedsValue, provision.provisionPort->get_name());
        }
    }
    const OptionValue range = valueOf(provision.portRange);
    if (range.problem) {
        return range.problem;
    }
    // "" can only mean that --ports was not given, as valueOf has refused an empty value.
    station.range = range.value.value_or("");
    const OptionValue pace = valueOf(provision.pace);
    if (pace.problem) {
        return pace.problem;
    }
    station.pace = pace.value.value_or("window");
    // Ports, range and pace go in as text and are judged together; they come back as numbers and a
    // pace, or as one problem.
    StationChoice choice = stationChoiceOf(station);
    if (choice.problem) {
        return choice.problem;
    }
    // Replaces the single port that readPortNamed may have put here. When a check above fails,
    // that port stays and the failure can name it.
    options.ports = std::move(choice.ports);
    options.pace = choice.pace;
    const OptionValue report = valueOf(provision.report);
    if (report.problem) {
        return report.problem;
    }
    options.reportPath = report.value;
    const OptionValue count = valueOf(provision.count);
    if (count.problem) {
        return count.problem;
    }
    if (count.value) {
        constexpr int most = std::numeric_limits<int>::max();
        // Starts at 1 because a count of 0 would set no limit on the station: "--count 0" is
        // refused rather than running without end. A number beyond int is refused as well.
        const auto instruments = wholeNumberIn(*count.value, 1, most);
        if (!instruments) {
            return fill(message::badCount, shortened(*count.value), 1, most);
        }
        options.count = *instruments;
    }
    return readRecordOptions(provision, options.records);
}

std::optional<BilingualText> CommandLineReader::readRecordOptions(const CommandOptions& provision,
                                                                  RecordOptions& options) {
    // --db once for the station's own file and once for the plant's server.
    if (const CLI::Option* database = provision.database; database->count() > 0) {
        // Kept in the order given and not interpreted here; only entries without a value are
        // refused.
        options.databases = database->results();
        if (options.databases.size() < database->count() ||
            std::ranges::any_of(options.databases,
                                [](const std::string& text) { return text.empty(); })) {
            return fill(message::optionNeedsValue, database->get_name());
        }
    }
    // The three differ only in where their value goes, so each option is paired with its field.
    // One that is not given sets its field to none.
    for (const auto& [option, value] : {std::pair{provision.reportCsv, &options.csvPath},
                                        std::pair{provision.databaseBuffer, &options.buffer},
                                        std::pair{provision.station, &options.station}}) {
        OptionValue given = valueOf(option);
        if (given.problem) {
            return given.problem;
        }
        *value = std::move(given.value);
    }
    const OptionValue operatorName = valueOf(provision.operatorName);
    if (operatorName.problem) {
        return operatorName.problem;
    }
    // Unlike the station, an operator not given is an empty string, not none.
    options.operatorName = operatorName.value.value_or("");
    return std::nullopt;
}

// Builds the filter for the records command. A filter not given stays none; only --db has to be
// there.
std::optional<BilingualText> CommandLineReader::readRecordsQuery(const CommandOptions& records,
                                                                 RecordsQuery& query) {
    if (auto problem = flagProblem(records.csv)) {
        return problem;
    }
    query.csv = given(records.csv);
    const OptionValue database = valueOf(records.database);
    if (database.problem) {
        return database.problem;
    }
    // Reached only when --db is absent; "--db" without a value was refused just above, with a
    // message of its own.
    if (!database.value) {
        return fill(message::argumentNeeded, "records", "--db");
    }
    query.database = *database.value;
    for (const auto& [option, value] : {std::pair{records.station, &query.filter.station},
                                        std::pair{records.result, &query.filter.result}}) {
        OptionValue given = valueOf(option);
        if (given.problem) {
            return given.problem;
        }
        *value = std::move(given.value);
    }
    // Compared letter by letter, so "OK" is refused. Without --result the first condition fails
    // and nothing is checked.
    if (query.filter.result && *query.filter.result != "ok" && *query.filter.result != "failed" &&
        *query.filter.result != "interrupted") {
        return fill(message::badRecordResult, shortened(*query.filter.result));
    }
    // These two need more than their text: the value must be readable as a time, and the message
    // names which of the two options was not.
    for (const auto& [option, value] : {std::pair{records.since, &query.filter.since},
                                        std::pair{records.until, &query.filter.until}}) {
        const OptionValue given = valueOf(option);
        if (given.problem) {
            return given.problem;
        }
        if (given.value) {
            *value = recordTimeOf(*given.value);
            if (!*value) {
                return fill(message::badRecordTime, option->get_name(), shortened(*given.value));
            }
        }
    }
    return std::nullopt;
}

// The port named, when it is one, also on a command line that is bad for
// another reason: a failure names it.
void CommandLineReader::readPortNamed(CommandLine& line) const {
    const CommandOptions* command = chosen();
    if (command == nullptr) {
        return;
    }
    // 0 stands for no port: the option is unknown to the command, not given, given more than once,
    // or its text is not a port's name.
    const auto numberOf = [](const CLI::Option* option) -> std::int32_t {
        if (option == nullptr || option->count() != 1 || option->results().size() != 1) {
            return 0;
        }
        return portNumberOf(option->results().front()).value_or(0);
    };
    line.port = numberOf(command->port);
    // Filled in only when the line means exactly one port. With "--port COM5 --port COM6" numberOf
    // gives 0, and with --ports beside it the run may cover others, so in both cases no port is
    // named.
    if (const std::int32_t one = numberOf(command->provisionPort);
        one != 0 && (command->portRange == nullptr || command->portRange->count() == 0)) {
        line.provision.ports = {one};
    }
}

// Runs CLI11, then the checks from the general to the particular: missing arguments, words not
// understood, options of the program, options of the command. Help and version end the reading
// before those checks, so other mistakes on such a line may go untold.
ParsedCommandLine CommandLineReader::read(std::span<const char* const> arguments) {
    ParsedCommandLine parsed;
    // Returns a copy of `parsed` as it stands, so the port and options read so far go out with the
    // problem.
    const auto badUsage = [&parsed](BilingualText problem) {
        parsed.outcome = ParsedCommandLine::Outcome::badUsage;
        parsed.problem = std::move(problem);
        return parsed;
    };
    // Kept rather than returned at once, so that readPortNamed still runs: "write COM5" lacks its
    // profile, yet the failure can name port 5.
    std::optional<BilingualText> unreadable;
    try {
        app_.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp&) {
        parsed.outcome = ParsedCommandLine::Outcome::help;
        parsed.help = app_.help();  // the command's, when one was named
        return parsed;
    } catch (const CLI::RequiredError&) {
        // CallForHelp and RequiredError are themselves kinds of ParseError, so their handlers have
        // to stand before the general one.
        unreadable = missingArgument();
    } catch (const CLI::ParseError&) {
        unreadable = fill(message::unreadableCommandLine);
    }
    readPortNamed(parsed.line);
    // Comes before unexpectedWords, which would answer "--version" alone by asking for a command.
    if (!unreadable && given(version_) && !flagProblem(version_)) {
        parsed.outcome = ParsedCommandLine::Outcome::version;
        return parsed;
    }
    if (unreadable) {
        return badUsage(*unreadable);
    }
    if (auto problem = unexpectedWords()) {
        return badUsage(*problem);
    }
    if (auto problem = readCommonOptions(parsed.line)) {
        return badUsage(*problem);
    }
    // chosen() is not null here, because unexpectedWords reports a problem when no command was
    // named.
    if (auto problem = readCommand(*chosen(), parsed.line)) {
        return badUsage(*problem);
    }
    // The outcome has not been set on this path, so its default has to be the one for a line that
    // can be run.
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(std::span<const char* const> arguments, Language language) {
    CommandLineReader reader(language);
    return reader.read(arguments);
}

// Scans the words without CLI11's rules and reports no mistakes; the full parse judges the same
// words later. It starts at 1 because the first word is the program's name.
EarlyOptions earlyOptions(std::span<const char* const> arguments) {
    EarlyOptions early;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string_view word = arguments[at];
        // "--json=yes" counts too: the flag is wrong, but the failure that says so is still
        // printed as JSON.
        if (word == "--json" || word.starts_with("--json=")) {
            early.json = true;
        } else if (word.starts_with("--lang=") && !early.languageWord) {
            // 7 is the length of "--lang=", so "--lang=en" gives "en". The first --lang is kept; a
            // second one is refused by the full parse.
            early.languageWord = std::string(word.substr(7));
        } else if (word == "--lang" && at + 1 < arguments.size() && !early.languageWord) {
            // The next word is not skipped, so in "--lang --json" it is taken as the language and
            // still turns JSON on. A --lang at the very end leaves the language unset.
            early.languageWord = std::string(arguments[at + 1]);
        }
    }
    return early;
}

// The one port a failure can name, or 0. Provision has no PORT, so its list is asked: {5} gives 5,
// while {5, 6} or an empty list gives 0.
std::int32_t portNamed(const CommandLine& line) {
    if (line.port != 0) {
        return line.port;
    }
    return line.provision.ports.size() == 1 ? line.provision.ports.front() : 0;
}

}  // namespace dm::cli
