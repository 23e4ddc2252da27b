#include "command_line/help_formatter.hpp"

#include "command_line/help_texts.hpp"

namespace dm::cli {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::size_t displayColumns(std::string_view utf8) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if ((byte & 0xc0) == 0x80) {
            continue;  // inside a character
        }
        if (byte < 0xe0) {
            ++columns;  // ASCII, Latin, Greek, Cyrillic...
            continue;
        }
        // Three bytes from U+1100 (Hangul Jamo) on are wide, but for the
        // general punctuation ("…", "–") that Western fonts draw narrow.
        const bool generalPunctuation =
            byte == 0xe2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0x82;
        const bool belowWide = byte == 0xe0 || (byte == 0xe1 && at + 1 < utf8.size() &&
                                                static_cast<unsigned char>(utf8[at + 1]) < 0x84);
        columns += generalPunctuation || belowWide ? 1 : 2;
    }
    return columns;
}

HelpFormatter::HelpFormatter(Language language) : language_(language) {
    const auto say = [language](const Message<0>& words) {
        return std::string(words.in(language));
    };
    label("Usage", say(help::usageLabel));
    label("OPTIONS", say(help::optionsLabel));
    label("SUBCOMMAND", say(help::commandLabel));
    label("SUBCOMMANDS", say(help::commandLabel));
    label("REQUIRED", say(help::requiredLabel));
    label("Positionals", say(help::argumentsGroup));
    label("Env", say(help::environmentLabel));
    label("Needs", say(help::needsLabel));
    label("Excludes", say(help::excludesLabel));
    column_width(32);
}

// As CLI11 lays an option out, by columns rather than bytes: the name, then
// the description from the second column on, or on the next line when the
// name is wider.
std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
    const std::string left =
        "  " + make_option_name(option, isPositional) + make_option_opts(option);
    const std::size_t width = displayColumns(left);
    std::string text = left;
    const std::string description = make_option_desc(option);
    if (!description.empty()) {
        if (width >= column_width_) {
            text += "\n" + std::string(column_width_, ' ');
        } else {
            text.append(column_width_ - width, ' ');
        }
        text += description;
    }
    return text + "\n";
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
    // CLI11 ends each heading with ':'; Chinese writes '：'. The headings are
    // the catalog's own words, so nothing else is touched.
    const std::string colon(help::headingColon.in(language_));
    if (colon != ":") {
        for (const Message<0>* heading : {&help::usageLabel, &help::argumentsGroup,
                                          &help::optionsGroup, &help::commandsGroup}) {
            const std::string words(heading->in(language_));
            replaceAll(text, words + ":\n", words + colon + "\n");
            replaceAll(text, words + ": ", words + colon);
        }
    }
    return text;
}

}  // namespace dm::cli
