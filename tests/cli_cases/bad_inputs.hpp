/*
 * Builds refusal cases as plain data and judges what a run of one left behind. A runner takes the
 * table from badInputs(), puts a case's files into its folder, turns its words into arguments with
 * wordsOf(), runs the program, and hands the exit code and both output streams to problemsOf() as
 * a CaseRun. Nothing here starts a process or touches the file system, so files, FIFO and standard
 * input are the runner's to provide. A case with an error word is meant to run twice, plain and
 * with --json; one with an empty error runs plain only. No state is shared: each call of
 * badInputs() builds the table anew.
 */
#pragma once

// Bad inputs of dualmaster-cli, one table for every platform: each is
// refused with exit code 1 and a message that names what is wrong, before
// a byte reaches the instrument. tests/cli_e2e runs it against the Linux
// program, tests/win32/cli_driver/cli_bad_input_test.cpp against the Windows exe
// under Wine. Header-only: both build it with their own tools.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace dm::cli_cases {

// A file a case puts into its folder first.
struct CaseFile {
    // Relative to the case's folder, so a case's words reach it as "{dir}/" followed by this name.
    std::string name;
    // A std::string with its own length, so it can hold a zero byte or be empty.
    std::string bytes;
};

// An aggregate, so that a case names only the fields that differ from the defaults below.
// Designated initializers must follow the order of declaration: moving a field here stops the
// table from compiling.
struct BadInput {
    // Also the name of the parameterized test in tests/cli_e2e, so it has to be unique in the
    // table and made of letters, digits and underscores; GoogleTest accepts nothing else.
    std::string name;
    // The words after the program's name. A runner replaces "{port}" with
    // the instrument's port, "{dir}" with the case's folder, "{device}" with
    // a character device (/dev/zero, NUL) and "{fifo}" with a FIFO it made.
    std::vector<std::string> words;
    // Looked for as a substring, so an excerpt is enough, such as "where the text ends". With
    // --json the same words must also stand in the object's message.
    std::string says;  // in the message on standard error, in English
    // The failure's machine word when the command is run with --json too;
    // empty for a command that takes no --json.
    std::string error = "bad_usage";
    // When false, the failure object must still have a "port" key, and its value must be null.
    bool namesPort = false;  // the failure object names the instrument's port
    std::vector<CaseFile> files = {};
    // Unset means that the case is not about standard input; tests/cli_e2e then writes an empty
    // string.
    std::optional<std::string> input = {};  // standard input
    // The Linux runner makes its FIFO only for cases with this flag, so a case that uses "{fifo}"
    // has to set it, or the path would name nothing.
    bool posixOnly = false;                 // FIFOs, /proc
};

// How a runner runs each case: with LC_ALL set to this, so that every
// message is English without a --lang that the cases of --lang would meet.
inline constexpr const char* englishLocale = "en_US.UTF-8";

// The helpers below each fix the fields that one family of cases has in common, so a row states
// only its name, its input and the words expected. They capture locals by reference at most, and
// are used up before this function returns.
inline std::vector<BadInput> badInputs() {
    // 3 MiB of spaces. After "{}" they are valid JSON whitespace, so the size (3145730 bytes
    // against a limit of 1048576) is the one thing wrong with such a profile.
    const std::string big(3 * 1024 * 1024, ' ');
    // 1000013 bytes in all, just under the limit of 1048576: a longer run of digits could be
    // refused for its size and never reach the check of the number's range.
    const std::string millionDigits = "{\"timeout\": " + std::string(1'000'000, '9') + "}";
    // Balanced brackets, 200000 bytes: valid JSON below the size limit, so that the depth is what
    // gets refused. It is used both as the value of a key and as the whole text, which give
    // different messages.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // A profile with nothing wrong in it, for provision cases whose fault lies in another word;
    // the refusal must not come from the profile.
    const CaseFile good{"good.json", R"({"com1.baud": 9600})"};
    // The two values differ, so a parser that silently kept one of them would change the meaning.
    // Shared by the provision and the check case.
    const CaseFile twice{"twice.json", R"({"timeout": 1, "timeout": 2})"};
    // One name serves for both the case and its file: "empty" gives the case profile_empty and the
    // words write {port} {dir}/empty.json. The bytes are taken by value and moved on, as some are
    // megabytes long.
    const auto profile = [](const std::string& name, std::string bytes, std::string says) {
        return BadInput{.name = "profile_" + name,
                        .words = {"write", "{port}", "{dir}/" + name + ".json"},
                        .says = std::move(says),
                        .error = "bad_profile",
                        .namesPort = true,
                        .files = {{name + ".json", std::move(bytes)}}};
    };
    // namesPort stays false: a word that is no port leaves none to name, so the failure object's
    // port is null. The message quotes the word as given, so port("empty", "") expects "" is not a
    // port.
    const auto port = [](const std::string& name, const std::string& word) {
        return BadInput{.name = "port_" + name,
                        .words = {"read", word},
                        .says = "\"" + word + "\" is not a port"};
    };
    // The port is valid here, so the failure object names it although the option is what is
    // refused. 86400 seconds are one day (24 * 60 * 60); the case with 86401 is the first value
    // past the end.
    const auto wait = [](const std::string& name, const std::string& value) {
        return BadInput{
            .name = "wait_" + name,
            .words = {"read", "{port}", "--wait", value},
            .says = "--wait cannot be \"" + value + "\"; it takes whole seconds from 0 to 86400",
            .namesPort = true};
    };
    // The empty error keeps these cases from being run with --json. The name is used as given,
    // without a prefix, unlike in the other families.
    const auto provision = [&good](const std::string& name, std::vector<std::string> options,
                                   std::string says) {
        // A complete, valid command on its own; the options under test are appended, so they alone
        // can be the cause of the refusal.
        std::vector<std::string> words{"provision", "{dir}/good.json", "--port", "{port}"};
        words.insert(words.end(), options.begin(), options.end());
        return BadInput{.name = name,
                        .words = std::move(words),
                        .says = std::move(says),
                        .error = "",
                        .files = {good}};
    };
    // Goes through provision, so it brings the good profile and the empty error along:
    // count("zero", "0") becomes count_zero, the words provision {dir}/good.json --port {port}
    // --count 0.
    const auto count = [&provision](const std::string& name, const std::string& value) {
        return provision("count_" + name, {"--count", value},
                         "--count cannot be \"" + value + "\"; it takes a whole number from 1");
    };
    // The error is bad_profile and not bad_usage, although the values come from the command line:
    // key=value words are held to the rules of a profile.
    const auto values = [](const std::string& name, const std::vector<std::string>& assignments,
                           std::string says) {
        std::vector<std::string> words{"write", "{port}"};
        words.insert(words.end(), assignments.begin(), assignments.end());
        return BadInput{.name = "values_" + name,
                        .words = std::move(words),
                        .says = std::move(says),
                        .error = "bad_profile",
                        .namesPort = true};
    };
    // For faults of the command line itself, with the default error bad_usage. Pass false for
    // namesPort when the words hold no "{port}", since the failure object then has no port to
    // name.
    const auto usage = [](const std::string& name, std::vector<std::string> words, std::string says,
                          bool namesPort = true) {
        return BadInput{.name = name,
                        .words = std::move(words),
                        .says = std::move(says),
                        .namesPort = namesPort};
    };
    // Rows written out in full are those whose fields fit none of the helpers. A text with a zero
    // byte needs its length given, as in zero_byte_after: built from the literal alone, the string
    // would end at "{}" and be a valid, empty profile.
    return {
        // A profile's text.
        profile("number_overflow", R"({"timeout": 1e999})",
                "the value of \"timeout\" is a number out of range"),
        profile("negative_overflow", R"({"timeout": -1e999})",
                "the value of \"timeout\" is a number out of range"),
        profile("million_digits", millionDigits,
                "the value of \"timeout\" is a number out of range"),
        profile("deep_value", "{\"timeout\": " + deep + "}",
                "the value of \"timeout\" is nested deeper than 16 levels"),
        profile("deep_array", deep, "nested deeper than 16 levels"),
        profile("three_megabytes", "{}" + big, "over 1048576 bytes (1 MiB)"),
        profile("duplicate_key", R"({"com1.baud": 9600, "com1.baud": 9600})",
                "\"com1.baud\" is given more than once"),
        profile("zero_byte_after", std::string("{}\0", 3), "a zero byte at line 1, column 3"),
        profile("trailing_text", "{} {}", "something follows the JSON object at line 1, column 4"),
        profile("not_json", "com1.baud=9600", "not valid JSON at line 1"),
        profile("empty", "", "where the text ends"),
        profile("array", "[]", "a profile is a JSON object"),
        profile("unknown_key", R"({"com5.baud": 9600})", "unknown key \"com5.baud\""),
        profile("bad_baud", R"({"com1.baud": 9601})",
                "\"com1.baud\" cannot be \"9601\"; the baud rates are 1200, 2400"),
        profile("bad_parity", R"({"com2.parity": "mark"})",
                "\"com2.parity\" cannot be \"mark\"; the parities are none, odd, even"),
        profile("timeout_too_long", R"({"timeout": 10001})",
                "\"timeout\" cannot be \"10001\"; it takes a whole number from 0 to 10000"),
        profile("timeout_fraction", R"({"timeout": 1.5})", "\"timeout\" cannot be \"1.5\""),
        profile("version_not_text", R"({"version": 1})", "\"version\" must be text"),
        // What a profile's path names.
        {.name = "profile_directory",
         .words = {"write", "{port}", "{dir}"},
         .says = "not a regular file but a directory",
         .error = "bad_profile",
         .namesPort = true},
        {.name = "profile_device",
         .words = {"write", "{port}", "{device}"},
         .says = "not a regular file but a character device",
         .error = "bad_profile",
         .namesPort = true},
        {.name = "profile_fifo",
         .words = {"write", "{port}", "{fifo}"},
         .says = "not a regular file but a FIFO",
         .error = "bad_profile",
         .namesPort = true,
         .posixOnly = true},
        {.name = "profile_missing",
         .words = {"write", "{port}", "{dir}/missing.json"},
         .says = "cannot be opened",
         .error = "bad_profile",
         .namesPort = true},
        {.name = "profile_on_input",
         .words = {"write", "{port}", "-"},
         .says = "profile on standard input: \"com1.baud\" cannot be \"9601\"",
         .error = "bad_profile",
         .namesPort = true,
         .input = R"({"com1.baud": 9601})"},
        {.name = "profile_on_input_too_large",
         .words = {"write", "{port}", "-"},
         .says = "profile on standard input: over 1048576 bytes",
         .error = "bad_profile",
         .namesPort = true,
         .input = "{}" + big},
        {.name = "provision_bad_profile",
         .words = {"provision", "{dir}/twice.json", "--port", "{port}"},
         .says = "\"timeout\" is given more than once",
         .error = "",
         .files = {twice}},
        {.name = "check_bad_profile",
         .words = {"check", "{dir}/twice.json"},
         .says = "\"timeout\" is given more than once",
         .error = "bad_profile",
         .files = {twice}},
        {.name = "check_directory",
         .words = {"check", "{dir}"},
         .says = "not a regular file but a directory",
         .error = "bad_profile"},
        // key=value.
        values("no_equals", {"com1.baud=9600", "com2.parity"},
               "\"com2.parity\" is not of the form key=value"),
        values("version", {"version=V2.00"}, "\"version\" is for information only"),
        values("repeated", {"timeout=1", "timeout=2"}, "\"timeout\" is given more than once"),
        values("unknown", {"foo=1"}, "unknown key \"foo\""),
        values("empty_value", {"com1.baud="}, "\"com1.baud\" cannot be \"\""),
        // Ports: one spelling each.
        port("zero", "COM0"),
        port("leading_zero", "COM01"),
        port("empty", ""),
        port("bare_leading_zero", "05"),
        port("beyond_int32", "COM2147483648"),
        port("not_a_number", "COMX"),
        port("space", " 5"),
        port("plus", "+5"),
        {.name = "port_of_provision",
         .words = {"provision", "{dir}/good.json", "--port", "COM01"},
         .says = "\"COM01\" is not a port",
         .error = "",
         .files = {good}},
        // --wait: whole seconds.
        wait("text", "abc"),
        wait("fraction", "1.5"),
        wait("negative", "-1"),
        wait("beyond_a_day", "86401"),
        usage("wait_without_value", {"read", "{port}", "--wait"}, "--wait needs a value"),
        usage("wait_empty", {"read", "{port}", "--wait", ""}, "--wait needs a value"),
        usage("wait_twice", {"read", "{port}", "--wait", "1", "--wait", "2"},
              "--wait is given more than once"),
        // The production line's own options.
        count("zero", "0"),
        count("text", "abc"),
        count("negative", "-3"),
        count("beyond_int", "99999999999"),
        provision("report_empty", {"--report", ""}, "--report needs a value"),
        provision("report_directory", {"--report", "{dir}"}, "not a regular file but a directory"),
        provision("report_device", {"--report", "{device}"},
                  "not a regular file but a character device"),
        provision("report_folder_missing", {"--report", "{dir}/missing/line.jsonl"},
                  "does not exist"),
        // The rest of the command line.
        // No command, so no --json either.
        {.name = "nothing",
         .words = {},
         .says = "a command is needed: ports, read, write, provision or check",
         .error = ""},
        usage("unknown_command", {"frobnicate"}, "unknown command \"frobnicate\"", false),
        usage("unknown_option", {"--frob", "ports"}, "unknown option \"--frob\"", false),
        usage("read_without_port", {"read"}, "read needs PORT", false),
        usage("write_without_profile", {"write", "{port}"}, "write needs PROFILE_OR_VALUES"),
        {.name = "provision_without_profile",
         .words = {"provision"},
         .says = "provision needs PROFILE",
         .error = ""},
        usage("check_without_profile", {"check"}, "check needs PROFILE", false),
        usage("extra_argument", {"read", "{port}", "extra"}, "unexpected argument \"extra\""),
        usage("ports_extra_argument", {"ports", "extra"}, "unexpected argument \"extra\"", false),
        usage("flag_with_value", {"read", "{port}", "--verbose=yes"}, "--verbose takes no value"),
        usage("flag_twice", {"-v", "--verbose", "read", "{port}"},
              "--verbose is given more than once"),
        usage("pace_of_read", {"read", "{port}", "--pace", "fast"}, "\"fast\" is not a pace"),
        usage("option_after_double_dash", {"read", "--", "{port}", "--wait"},
              "unknown option \"--wait\""),
        {.name = "report_of_the_kernel",
         .words = {"provision", "{dir}/good.json", "--port", "{port}", "--report",
                   "/proc/self/status"},
         .says = "not a regular file but a file of the kernel's",
         .error = "",
         .files = {good},
         .posixOnly = true},
        usage("quiet_and_verbose", {"-v", "--quiet", "read", "{port}"},
              "-v and --quiet cannot be given together"),
        usage("unknown_language", {"--lang", "fr", "read", "{port}"},
              "\"fr\" is not a language; the languages are zh (Chinese) and en (English)"),
        usage("language_without_value", {"read", "{port}", "--lang"}, "--lang needs a value"),
    };
}

// What one run of a case left.
struct CaseRun {
    // Not a code that a case expects, so a run whose exit code was never filled in is reported and
    // not taken for a refusal.
    int exitCode = -1;
    // Kept apart from standard error, because the two are judged by different rules: empty in a
    // plain run, one JSON object with --json.
    std::string out;
    std::string err;
};

// What is wrong with a run of `bad` (with --json added when `json`), as
// lines to report; none when it was refused as it should be. `port` is the
// instrument's port as the failure object names it.
inline std::vector<std::string> problemsOf(const BadInput& bad, bool json, const CaseRun& run,
                                           const std::string& port) {
    // Problems are collected and not cut short at the first, so one run shows a wrong exit code
    // and a wrong message together.
    std::vector<std::string> problems;
    if (run.exitCode != 1) {
        problems.push_back("exit code " + std::to_string(run.exitCode) + ", not 1");
    }
    // Checked in both modes: --json adds an object on standard output but does not take the
    // message off standard error.
    if (run.err.find(bad.says) == std::string::npos) {
        problems.push_back("standard error does not say \"" + bad.says + "\": " + run.err);
    }
    // A refused command has no result, so without --json anything on standard output is a problem.
    if (!json) {
        if (!run.out.empty()) {
            problems.push_back("standard output is not empty: " + run.out);
        }
        return problems;
    }
    // With the last argument false, text that does not parse gives a discarded value and throws
    // nothing. Empty output, two objects in a row or trailing text therefore end up in the branch
    // below as a reported problem.
    const auto object = nlohmann::json::parse(run.out, nullptr, false);
    if (!object.is_object()) {
        problems.push_back("standard output is not one JSON object: " + run.out);
        return problems;
    }
    // A default-constructed json is null, which is what the object has to hold when the case names
    // no port.
    const nlohmann::json portWanted = bad.namesPort ? nlohmann::json(port) : nlohmann::json();
    // The fallbacks "" and 0 stand for missing keys and cannot match, as a case run with --json
    // has a non-empty error and the exit code wanted is 1. contains() has to come before
    // object["port"]: on a const object, [] with a missing key is undefined.
    if (object.value("error", "") != bad.error || object.value("exit_code", 0) != 1 ||
        !object.contains("port") || object["port"] != portWanted ||
        object.value("message", "").find(bad.says) == std::string::npos) {
        // One line covers all four fields; the whole output is appended so that the reader can see
        // which one differs.
        problems.push_back("the failure object is not {\"error\": \"" + bad.error +
                           "\", \"exit_code\": 1, \"port\": " + portWanted.dump() +
                           "} with the message: " + run.out);
    }
    return problems;
}

// The words with the runner's places filled in.
inline std::vector<std::string> wordsOf(const BadInput& bad, const std::string& port,
                                        const std::string& folder, const std::string& device,
                                        const std::string& fifo) {
    std::vector<std::string> words;
    // Copied, not referenced: the replacement edits the word, and the case must stay as it is for
    // the next run.
    for (std::string word : bad.words) {
        // The places are filled in this order, and a word may mix a place with text: with the
        // folder /tmp/a, "{dir}/good.json" becomes "/tmp/a/good.json". Words without a place, the
        // empty one included, pass through unchanged.
        for (const auto& [place, value] :
             {std::pair<std::string, const std::string&>{"{port}", port},
              {"{dir}", folder},
              {"{device}", device},
              {"{fifo}", fifo}}) {
            // The search starts at the front again after each replacement, so a value must not
            // contain its own place, or the loop would not end.
            for (auto at = word.find(place); at != std::string::npos; at = word.find(place)) {
                word.replace(at, place.size(), value);
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace dm::cli_cases
