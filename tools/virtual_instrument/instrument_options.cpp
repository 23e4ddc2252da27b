/*
 * Turns the command line into a filled set of options or an error text. Each option that takes a
 * value is registered with CLI11 together with a small reader, which checks the text and stores
 * the result in the one Options object that the callbacks share by reference. Registration must be
 * finished before the parse, since the parse is what runs the readers. A refused value travels as
 * an exception from the reader to the end of the same function, where it becomes the error text.
 * The help text and the line time of one byte are worked out here too.
 */
#include "instrument_options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace dm::instrument {
namespace {

// The exact, case-sensitive spellings that --fault takes. usage() lists them by hand, all but
// "none", so a new fault needs an entry here and a line there.
const std::map<std::string, Fault, std::less<>> faultNames{
    {"none", Fault::none},
    {"silent", Fault::silent},
    {"ok-to-setting", Fault::okToSetting},
    {"no-prefix", Fault::noPrefix},
    {"few-values", Fault::fewValues},
    {"long-burst", Fault::longBurst},
    {"gap", Fault::gap},
    {"garbage", Fault::garbage},
    {"hang-up", Fault::hangUp},
};

// Reads the whole text as one number; both bounds are themselves allowed. from_chars skips no
// leading blank and takes no plus sign, so " 5" and "+5" give none.
template <typename Number>
std::optional<Number> numberOf(std::string_view text, Number smallest, Number largest) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use: "12x" yields 12 with `stop` at the x,
    // so comparing with `end` is what refuses it.
    if (text.empty() || error != std::errc{} || stop != end || value < smallest ||
        value > largest) {
        return std::nullopt;
    }
    return value;
}

// Checks only how many items there are, not what they say, so --read-back can carry values that a
// write would be refused for. Empty items count: "a,,b" has three.
std::optional<std::array<std::string, parameterCount>> valuesOf(std::string_view list) {
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const auto comma = list.find(',', start);
        // Without a further comma the length is npos less `start`, which substr cuts down to the
        // end of the text. For "9600,none" the first pass takes 4 characters from 0, the second
        // the rest from 5.
        items.emplace_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    std::array<std::string, parameterCount> values;
    // The array has a fixed size, so the count must match before the items are moved in; more
    // items would be written past its end.
    if (items.size() != values.size()) {
        return std::nullopt;
    }
    std::move(items.begin(), items.end(), values.begin());
    return values;
}

}  // namespace

// Ten bits at 10^9 ns a second give the dividend, too large for 32 bits. The division drops the
// fraction: 9600 bit/s gives 1,041,666 ns. The rate must not be zero.
std::chrono::nanoseconds byteTime(std::int32_t baudRate) {
    return std::chrono::nanoseconds(10'000'000'000LL / baudRate);
}

// On failure the result holds no options at all, not a half-filled set. Options that are not given
// keep the defaults of Options and Config.
ParsedOptions parseOptions(const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& defaultLinkFolder) {
    Options options;
    options.linkFolder = defaultLinkFolder;
    // CLI11 reads the command line; the values are read here, decimal and
    // whole, within each option's range. The help is usage()'s own text.
    CLI::App app("dualmaster-instrument");
    // Removes the help flag that CLI11 adds by itself. Left in, it would clash with the flag of
    // the same name added next.
    app.set_help_flag();
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    // Whichever of --no-link and --link-dir comes last counts.
    app.add_flag_callback("--no-link",
                          [&] {
                              options.link = false;
                              options.linkFolder.reset();
                          })
        ->trigger_on_parse();
    // Registers an option whose text goes to `read`, which returns false to refuse it.
    // trigger_on_parse runs the callback as soon as the option is met, not after the whole line,
    // which is what lets position decide between --link-dir and --no-link. `name` and `read` are
    // copied into the callback because it outlives this call.
    const auto valueOf = [&app](const std::string& name, auto read) {
        app.add_option_function<std::string>(name,
                                             [name, read](const std::string& value) {
                                                 if (!read(value)) {
                                                     // Leaves app.parse() and is caught below as a
                                                     // ParseError; "--com 0" ends as "bad value for
                                                     // --com: 0".
                                                     throw CLI::ValidationError(
                                                         "bad value for " + name, value);
                                                 }
                                             })
            ->trigger_on_parse();
    };
    valueOf("--link-dir", [&](const std::string& value) {
        // Undoes both effects of an earlier --no-link; a later --no-link undoes both of these.
        options.linkFolder = value;
        options.link = true;
        return true;
    });
    valueOf("--setting-window", [&](const std::string& value) {
        // Fractions of a second are allowed and rounded to whole milliseconds: 1.5 becomes 1500.
        // Zero stays zero, which settingReply() takes as a window that never closes.
        const auto seconds = numberOf<double>(value, 0.0, 86400.0);
        if (seconds) {
            options.protocol.settingWindow =
                std::chrono::milliseconds(std::llround(*seconds * 1000.0));
        }
        return seconds.has_value();
    });
    valueOf("--com", [&](const std::string& value) {
        options.comNumber = numberOf<std::int32_t>(value, 1, 1'000'000);
        return options.comNumber.has_value();
    });
    valueOf("--version-reply", [&](const std::string& value) {
        options.protocol.version = value;
        return true;
    });
    valueOf("--values", [&](const std::string& value) {
        const auto values = valuesOf(value);
        if (values) {
            options.protocol.values = *values;
        }
        return values.has_value();
    });
    valueOf("--read-back", [&](const std::string& value) {
        options.protocol.readBack = valuesOf(value);
        return options.protocol.readBack.has_value();
    });
    valueOf("--fault", [&](const std::string& value) {
        const auto fault = faultNames.find(value);
        if (fault != faultNames.end()) {
            options.protocol.fault = fault->second;
        }
        return fault != faultNames.end();
    });
    valueOf("--few-values", [&](const std::string& value) {
        // The upper bound is 9 so that the reply really falls short of ten values; 0 leaves it
        // with none.
        const auto count = numberOf<std::size_t>(value, 0, 9);
        options.protocol.fewValues = count.value_or(options.protocol.fewValues);
        return count.has_value();
    });
    valueOf("--burst-length", [&](const std::string& value) {
        // A length below that of the normal reply has no effect, since parameterReply() pads but
        // does not cut.
        const auto length = numberOf<std::size_t>(value, 1, 100'000);
        options.protocol.burstLength = length.value_or(options.protocol.burstLength);
        return length.has_value();
    });
    valueOf("--gap-ms", [&](const std::string& value) {
        const auto gap = numberOf<std::int64_t>(value, 0, 60'000);
        if (gap) {
            options.protocol.gap = std::chrono::milliseconds(*gap);
        }
        return gap.has_value();
    });
    valueOf("--baud", [&](const std::string& value) {
        // The lower bound also keeps byteTime() from dividing by zero.
        const auto baud = numberOf<std::int32_t>(value, 50, 4'000'000);
        options.baudRate = baud.value_or(options.baudRate);
        return baud.has_value();
    });
    // Has CLI11 collect what it does not know instead of throwing, so that the message for it can
    // be worded below.
    app.allow_extras();
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, error.what()};
    }
    // Reached only when every value was accepted, so a bad value is reported ahead of an unknown
    // option. Just the first leftover is named.
    if (const auto extras = app.remaining(); !extras.empty()) {
        const std::string& first = extras.front();
        return {std::nullopt,
                (first.starts_with("-") ? "unknown option " : "unknown argument ") + first};
    }
    return {options, {}};
}

// Only the link folder is filled in at run time. The other defaults are plain text that repeats
// Options and Config, so a default changed there must be changed here as well.
std::string usage(const std::string& defaultLinkFolder) {
    return "Usage: dualmaster-instrument [options]\n"
           "\n"
           "A virtual two-masters-one-slave instrument on a pseudo-terminal. It answers the\n"
           "setup protocol (+++@@@AAA=setting, Ver, ?, a write of ten values, working) at\n"
           "the pace of a 9600 bit/s line, and puts a link comN to its terminal in the port\n"
           "link folder, where the setup tool lists it as COMN. It logs what it receives on\n"
           "standard error and stops on Ctrl-C or SIGTERM, removing its link.\n"
           "\n"
           "Options:\n"
           "  --setting-window SECONDS  accept the setting command only this long after start\n"
           "                            (default 5; 0 = always)\n"
           "  --link-dir DIR            folder for the link, the user's own and private (default\n"
           "                            " +
           defaultLinkFolder +
           ")\n"
           "  --no-link                 create no link; use the printed terminal path\n"
           "  --com N                   link as comN (default: the lowest free number)\n"
           "  --version-reply TEXT      version reply without its line end (default V1.00)\n"
           "  --values A,B,...          the ten values, wire order (default\n"
           "                            9600,none,19200,even,38400,odd,115200,none,1000,200)\n"
           "  --read-back A,B,...       the ten values every parameter reply carries once a\n"
           "                            write was taken, whatever it wrote (out of range too)\n"
           "  --baud N                  pace of the output in bit/s, 10 bits a byte (default "
           "9600)\n"
           "  --fault NAME              misbehave, for tests:\n"
           "      silent          answer nothing\n"
           "      ok-to-setting   answer the setting command with OK and stay in working mode\n"
           "      no-prefix       parameter reply without +++@@@AAA=\n"
           "      few-values      parameter reply with fewer values (--few-values N, default 7)\n"
           "      long-burst      parameter reply padded with # to --burst-length N bytes\n"
           "                      (default 300)\n"
           "      gap             parameter reply pauses --gap-ms MS in its middle (default 120)\n"
           "      garbage         garbage bytes, a zero among them, before every reply\n"
           "      hang-up         close the terminal in the middle of the parameter reply\n"
           "  --help                    this text\n"
           "  --version                 the program's version and commit\n";
}

}  // namespace dm::instrument
