/*
 * Builds the two help footers as aligned text tables. Both functions turn catalog messages into
 * rows of plain strings in one language and pass them to a shared table function, which adds the
 * heading and the padding. Numbers and value lists come from the exit codes and the profile's own
 * constants, so the help follows them when they change.
 */
#include "help_texts.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

#include "exit_codes.hpp"
#include "link/command_protocol.hpp"
#include "profile.hpp"
#include "record_help_texts.hpp"

namespace dm::cli::help {

namespace {

// Rows of a table after a heading: the left column padded to `width`
// characters (every left column here is ASCII).
struct Row {
    std::string left;
    std::string right;
};

// Each row starts with its own line break, so the result has none at its end and a caller may
// append to it.
std::string table(Language language, const Message<0>& heading, const std::vector<Row>& rows,
                  std::size_t width) {
    std::string text = std::string(heading.in(language)) + std::string(headingColon.in(language));
    for (const Row& row : rows) {
        text += "\n  " + row.left;
        // Sizes are unsigned, so subtracting from a smaller width would wrap to a huge count; a
        // left column of `width` or more gets one space instead. With width 5, "130" is followed
        // by two spaces and "0" by four.
        text.append(row.left.size() < width ? width - row.left.size() : 1, ' ');
        text += row.right;
    }
    return text;
}

std::string exitCode(ExitCode code) { return std::to_string(toInt(code)); }

}  // namespace

std::string exitCodesFooter(Language language) {
    const auto say = [language](const Message<0>& words) {
        return std::string(words.in(language));
    };
    return table(language, exitCodesHeading,
                 {{exitCode(ExitCode::done), say(exitDone)},
                  {exitCode(ExitCode::badUsage), say(exitBadUsage)},
                  {exitCode(ExitCode::portProblem), say(exitPort)},
                  {exitCode(ExitCode::instrumentSilent), say(exitInstrument)},
                  {exitCode(ExitCode::readBackDiffers), say(exitReadBack)},
                  {exitCode(ExitCode::workingNotSent), say(exitWorkingNotSent)},
                  {exitCode(ExitCode::recordNotWritten), say(exitRecordNotWritten)},
                  {exitCode(ExitCode::interrupted), say(exitInterrupted)}},
                 5);
}

std::string profileFooter(Language language) {
    // The list is a temporary and `in` returns a reference into it, so the text is copied into a
    // string here.
    const std::string bauds = listOf(baudVocabulary).in(language);
    const std::string numbers =
        fill(language, numberValues, numberFieldMinimum, numberFieldMaximum);
    // Width 30 leaves three spaces after the longest key, "com1.parity ... com4.parity", which has
    // 27 characters.
    return table(language, profileHeading,
                 {{"com1.baud ... com4.baud", bauds},
                  {"com1.parity ... com4.parity", listOf(parityVocabulary).in(language)},
                  {"timeout", numbers},
                  {"poll_interval", numbers},
                  {std::string(versionKey), std::string(versionValue.in(language))}},
                 30) +
           "\n" + std::string(keysLeftOut.in(language));
}

}  // namespace dm::cli::help
