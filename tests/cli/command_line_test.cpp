// The command line as the program reads it: the help in one language through
// and through, the words read before the parser, and what each option turns
// into. What a bad command line says is the bad-input table's
// (tests/cli_cases/), run against the programs themselves.
#include "command_line/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/help_formatter.hpp"

namespace dm::cli {
namespace {

// Hands word lists to the parser and checks what comes back: the outcome, the values each option
// set, the problem's text or the help. This helper puts the program's name in front, as argv has
// it, and points into its own copy of the words, which lives until the parse is over. The help
// cases run as a table over commands and languages, followed by checks of the help's key list and
// column layout. The command line cases then go through values, repeats, the double dash and lines
// that fail. The last one calls earlyOptions directly, which works on the raw words without a full
// parse.
ParsedCommandLine parse(std::vector<std::string> words, Language language = Language::english) {
    words.insert(words.begin(), "dualmaster-cli");
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    return parseCommandLine(argv, language);
}

// One call for help: the words typed and the language the whole text must then be in.
struct HelpCase {
    std::string name;
    std::vector<std::string> words;
    Language language;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in its
// messages, in place of the bytes of the struct.
void PrintTo(const HelpCase& help, std::ostream* out) { *out << help.name; }

class HelpTest : public testing::TestWithParam<HelpCase> {};

constexpr auto chinese = Language::chinese;
constexpr auto english = Language::english;

// CLI11's own words, which would show through a help left to it: none in
// Chinese, and in English none but those that are the help's own words too.
const std::vector<std::string> parserWords = {"Usage",       "OPTIONS",  "SUBCOMMAND",  "REQUIRED",
                                              "Positionals", "Options:", "Subcommands", "TEXT"};
// Usage, OPTIONS and Options: are missing here because the English help may use them itself.
const std::vector<std::string> parserOnlyWords = {"SUBCOMMAND", "REQUIRED", "Positionals",
                                                  "Subcommands", "TEXT"};

TEST_P(HelpTest, IsInOneLanguageAndListsTheExitCodes) {
    const HelpCase& help = GetParam();
    const ParsedCommandLine parsed = parse(help.words, help.language);
    // Any other outcome may leave the help empty, and an empty text would pass the search for
    // foreign words below.
    ASSERT_EQ(parsed.outcome, ParsedCommandLine::Outcome::help);
    const std::string& text = parsed.help;
    // The search is case-sensitive and also matches inside longer words: TEXT in a placeholder is
    // caught, while the ordinary word text is not.
    for (const std::string& word : help.language == chinese ? parserWords : parserOnlyWords) {
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
    }
    const std::string exitCodes = help.language == Language::chinese ? "退出码：" : "Exit codes:";
    EXPECT_NE(text.find(exitCodes), std::string::npos) << text;
    // The two spaces after the number tie the match to a row of the exit code list, not to a
    // number in a sentence.
    EXPECT_NE(text.find("130  "), std::string::npos) << text;
    if (help.language == Language::chinese) {
        EXPECT_NE(text.find("用法：dualmaster-cli"), std::string::npos) << text;
    }
}

// The rows mix -h and --help, so both spellings are tried in both languages, on their own as well
// as after a command.
INSTANTIATE_TEST_SUITE_P(
    Commands, HelpTest,
    testing::Values(HelpCase{"program_zh", {"--help"}, chinese},
                    HelpCase{"program_en", {"-h"}, english},
                    HelpCase{"ports_zh", {"ports", "--help"}, chinese},
                    HelpCase{"read_zh", {"read", "--help"}, chinese},
                    HelpCase{"read_en", {"read", "-h"}, english},
                    HelpCase{"write_zh", {"write", "-h"}, chinese},
                    HelpCase{"write_en", {"write", "--help"}, english},
                    HelpCase{"provision_zh", {"provision", "-h"}, chinese},
                    HelpCase{"provision_en", {"provision", "-h"}, english},
                    HelpCase{"check_zh", {"check", "--help"}, chinese},
                    // The help comes before any other problem of the line.
                    HelpCase{"after_a_bad_port", {"read", "COM0", "--help"}, english}),
    [](const auto& info) { return info.param.name; });

TEST(Help, ListsTheProfilesKeysWithTheirValues) {
    // The first entry spells out its type because the compiler cannot deduce one from the bare
    // inner braces; the others are converted to it.
    for (const auto& words : {std::vector<std::string>{"--help"},
                              {"write", "--help"},
                              {"provision", "--help"},
                              {"check", "--help"}}) {
        const std::string text = parse(words).help;
        EXPECT_NE(text.find("com1.parity ... com4.parity   none, odd, even"), std::string::npos)
            << text;
        EXPECT_NE(text.find("1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400"),
                  std::string::npos)
            << text;
        // The descriptions line up: the parity keys above take 27 characters and 3 spaces, this
        // key 13 and 17, so both start after 30. A longer key would shift the spacing in both
        // texts.
        EXPECT_NE(text.find("poll_interval                 a whole number from 0 to 10000"),
                  std::string::npos)
            << text;
    }
}

TEST(Help, KeepsItsColumnsWithChineseWordsInThem) {
    const std::string text = parse({"write", "--help"}, chinese).help;
    // "--wait 秒数" is 11 columns but 13 bytes: its description starts where
    // the help flag's does.
    const auto columnOf = [&text](const std::string& option) {
        // Finds the option with its two-space indent, then the next run of two spaces after it,
        // then the first character beyond that gap. The width up to there is measured in screen
        // columns, so an option containing a single space, such as one with a placeholder, still
        // counts as one piece.
        const std::size_t start = text.find("  " + option);
        const std::size_t end = text.find("  ", start + 2 + option.size());
        std::size_t description = text.find_first_not_of(' ', end);
        return displayColumns(text.substr(start, description - start));
    };
    EXPECT_EQ(columnOf("--wait 秒数"), columnOf("-h,--help"));
    // Both take 9 columns, but the Chinese one has 11 bytes. Padding by bytes would start its
    // description two columns too far left.
    EXPECT_EQ(columnOf("PORT 必需"), columnOf("-h,--help"));
    EXPECT_EQ(displayColumns("秒数：…a"), 8u);  // 2 + 2 + 2 + 1 + 1
}

TEST(CommandLine, ReadsEachOptionIntoItsForm) {
    const ParsedCommandLine read = parse({"read", "com5", "--wait", "30", "--json", "-v"});
    ASSERT_EQ(read.outcome, ParsedCommandLine::Outcome::run) << read.problem.english;
    EXPECT_EQ(read.line.command, Command::read);
    // The port's name was typed in lower case and is still taken.
    EXPECT_EQ(read.line.port, 5);
    EXPECT_EQ(read.line.waitSeconds, 30);
    EXPECT_TRUE(read.line.json);
    EXPECT_TRUE(read.line.verbose);

    const ParsedCommandLine provision = parse({"-q", "--lang", "zh", "provision", "-", "--port",
                                               "7", "--report", "line.jsonl", "--count", "3"});
    ASSERT_EQ(provision.outcome, ParsedCommandLine::Outcome::run) << provision.problem.english;
    EXPECT_EQ(provision.line.command, Command::provision);
    // The dash stays an argument as typed; the parser does not act on it.
    EXPECT_EQ(provision.line.profileArguments, std::vector<std::string>{"-"});
    EXPECT_EQ(provision.line.provision.ports, std::vector<std::int32_t>{7});
    // No pace was given, so this is the default.
    EXPECT_EQ(provision.line.provision.pace, Pace::window);
    EXPECT_EQ(provision.line.provision.reportPath, "line.jsonl");
    EXPECT_EQ(provision.line.provision.count, 3);
    EXPECT_TRUE(provision.line.quiet);
    EXPECT_EQ(provision.line.language, Language::chinese);

    // A station: --port once for each port, a range beside them, a pace.
    const ParsedCommandLine station = parse({"provision", "-", "--port", "COM7", "--port=8",
                                             "--ports", "COM100-COM101", "--pace", "line"});
    ASSERT_EQ(station.outcome, ParsedCommandLine::Outcome::run) << station.problem.english;
    // Single ports come in the order given, with or without the COM prefix. The range is opened up
    // to include both its ends, so COM100-COM101 adds 100 and 101.
    EXPECT_EQ(station.line.provision.ports, (std::vector<std::int32_t>{7, 8, 100, 101}));
    EXPECT_EQ(station.line.provision.pace, Pace::line);
    EXPECT_EQ(portNamed(station.line), 0) << "several ports: none is the one a failure names";
    // Only --port may be repeated, and each time it needs a value. The first line ends without
    // one; the other two repeat an option that may be given once.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"provision", "-", "--port", "COM7", "--port"},
             {"provision", "-", "--ports", "COM1-COM2", "--ports", "COM3-COM4"},
             {"provision", "-", "--pace", "line", "--pace", "window"}}) {
        EXPECT_EQ(parse(words).outcome, ParsedCommandLine::Outcome::badUsage) << words.back();
    }

    // Options may come before or among the values.
    const ParsedCommandLine write =
        parse({"write", "100", "timeout=5", "--wait=0", "com1.baud=1200"});
    ASSERT_EQ(write.outcome, ParsedCommandLine::Outcome::run) << write.problem.english;
    // The option between the two values is taken out and the values keep their order.
    EXPECT_EQ(write.line.profileArguments,
              (std::vector<std::string>{"timeout=5", "com1.baud=1200"}));
    // Zero is a valid wait, not a missing one.
    EXPECT_EQ(write.line.waitSeconds, 0);

    // Asking for the version needs no command.
    EXPECT_EQ(parse({"--version"}).outcome, ParsedCommandLine::Outcome::version);
}

TEST(CommandLine, ReadAndWriteTakeAPaceAndWriteAndProvisionAVersionCheck) {
    const ParsedCommandLine read = parse({"read", "COM5", "--pace", "line"});
    ASSERT_EQ(read.outcome, ParsedCommandLine::Outcome::run) << read.problem.english;
    EXPECT_EQ(read.line.pace, Pace::line);
    EXPECT_EQ(parse({"read", "COM5"}).line.pace, Pace::window);
    const ParsedCommandLine write =
        parse({"write", "COM5", "p.json", "--pace=line", "--check-version"});
    ASSERT_EQ(write.outcome, ParsedCommandLine::Outcome::run) << write.problem.english;
    EXPECT_EQ(write.line.pace, Pace::line);
    EXPECT_TRUE(write.line.checkVersion);
    // A write keeps this flag on the line itself, provision keeps it among its own options. Code
    // that reads the flag has to look in the place that fits the command.
    EXPECT_TRUE(parse({"provision", "p.json", "--check-version"}).line.provision.checkVersion);
    // The message quotes the word typed and lists the valid ones, so a new pace has to be added to
    // this text too.
    EXPECT_EQ(parse({"read", "COM5", "--pace", "fast"}).problem.english,
              "\"fast\" is not a pace; the paces are window (the window's, the default) and line");
    // The version check belongs to write and provision, so a read with it is refused and the flag
    // is not silently dropped.
    EXPECT_EQ(parse({"read", "COM5", "--check-version"}).outcome,
              ParsedCommandLine::Outcome::badUsage);
}

TEST(CommandLine, AFlagGivenTwiceIsRefusedAsAnOptionIs) {
    // The first line uses the short and the long spelling, which count as the same flag. The rows
    // cover flags before the command as well as after it.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"-v", "--verbose", "ports"},
             {"-q", "-q", "ports"},
             {"ports", "--json", "--json"},
             {"write", "COM5", "p.json", "--check-version", "--check-version"},
             {"provision", "p.json", "--check-version", "--check-version"}}) {
        const ParsedCommandLine parsed = parse(words);
        EXPECT_EQ(parsed.outcome, ParsedCommandLine::Outcome::badUsage) << words.back();
        // Only the end is compared, since the start of the message differs with the flag.
        EXPECT_TRUE(parsed.problem.english.ends_with("is given more than once"))
            << parsed.problem.english;
    }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    // Without the double dash, a file name that starts with a dash would be taken for options.
    const ParsedCommandLine check = parse({"check", "--", "-odd-name.json"});
    ASSERT_EQ(check.outcome, ParsedCommandLine::Outcome::run) << check.problem.english;
    EXPECT_EQ(check.line.profileArguments, std::vector<std::string>{"-odd-name.json"});
    // An option before the double dash still counts, and so does the port; only what follows is
    // shielded.
    const ParsedCommandLine write = parse({"write", "--json", "COM5", "--", "timeout=5"});
    ASSERT_EQ(write.outcome, ParsedCommandLine::Outcome::run) << write.problem.english;
    EXPECT_EQ(write.line.profileArguments, std::vector<std::string>{"timeout=5"});
    EXPECT_TRUE(write.line.json);
    // After it an option's word is an argument, and one too many.
    EXPECT_EQ(parse({"read", "--", "COM5", "--json"}).outcome,
              ParsedCommandLine::Outcome::badUsage);
}

TEST(CommandLine, ABadLineStillNamesItsPortForTheFailure) {
    const ParsedCommandLine parsed = parse({"read", "COM9", "--wait", "soon"});
    EXPECT_EQ(parsed.outcome, ParsedCommandLine::Outcome::badUsage);
    // The wait is not a number, so the line is refused, but the port already recognised stays in
    // the result for the failure report to name.
    EXPECT_EQ(portNamed(parsed.line), 9);
    // A number with a leading zero is not taken as a port, and 0 means that none is named.
    EXPECT_EQ(portNamed(parse({"read", "COM09"}).line), 0);
}

TEST(CommandLine, TheLanguageAndJsonAreKnownBeforeTheParse) {
    // earlyOptions expects the program's name in the first place too, so it is added here as in
    // parse.
    const auto early = [](std::vector<const char*> words) {
        words.insert(words.begin(), "dualmaster-cli");
        return earlyOptions(words);
    };
    EXPECT_EQ(early({"read", "COM5", "--lang", "en"}).languageWord, "en");
    EXPECT_EQ(early({"--lang=zh", "read"}).languageWord, "zh");
    // With no word after it the option yields an empty optional, not an empty string.
    EXPECT_FALSE(early({"read", "--lang"}).languageWord);
    // The port is a bad one, yet the flag is seen: a line that fails can still be answered in the
    // form it asked for.
    EXPECT_TRUE(early({"read", "COM0", "--json"}).json);
    // Any value attached to the flag is enough here; whether the line is valid is left to the
    // parse.
    EXPECT_TRUE(early({"--json=1"}).json);
    // The whole option name has to match, so a longer word that merely begins with it does not
    // switch JSON on.
    EXPECT_FALSE(early({"read", "COM5", "--jsonl"}).json);
}

}  // namespace
}  // namespace dm::cli
