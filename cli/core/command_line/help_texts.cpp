#include "command_line/help_texts.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "exit_codes.hpp"
#include "link/command_protocol.hpp"
#include "profiles/profile.hpp"
#include "records/record_help_texts.hpp"

namespace dm::cli::help {

namespace {

// Rows of a table after a heading: the left column padded to `width`
// characters (every left column here is ASCII).
struct Row {
    std::string left;
    std::string right;
};

std::string table(Language language, const Message<0>& heading, const std::vector<Row>& rows,
                  std::size_t width) {
    std::string text = std::string(heading.in(language)) + std::string(headingColon.in(language));
    for (const Row& row : rows) {
        text += "\n  " + row.left;
        text.append(row.left.size() < width ? width - row.left.size() : 1, ' ');
        text += row.right;
    }
    return text;
}

std::string exitCode(ExitCode code) { return std::to_string(toInt(code)); }

// The first and the last key of a kind: "com1.baud ... com4.baud".
std::string keyRangeOf(ParameterKind kind) {
    std::vector<std::string_view> keys;
    for (const Parameter& parameter : parameterTable) {
        if (parameter.kind == kind) {
            keys.push_back(parameter.key);
        }
    }
    return std::string(keys.front()) + " ... " + std::string(keys.back());
}

// What the profile's parameters take: one row for all the bauds and one for
// all the parities, where they first come in wire order; one for each number.
std::vector<Row> parameterRows(Language language) {
    std::vector<Row> rows;
    std::vector<ParameterKind> listed;
    for (const Parameter& parameter : parameterTable) {
        if (parameter.isNumber()) {
            rows.push_back(
                {std::string(parameter.key),
                 fill(language, numberValues, parameter.limits.minimum, parameter.limits.maximum)});
        } else if (std::find(listed.begin(), listed.end(), parameter.kind) == listed.end()) {
            listed.push_back(parameter.kind);
            rows.push_back({keyRangeOf(parameter.kind), listOf(parameter.vocabulary).in(language)});
        }
    }
    return rows;
}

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
                  {exitCode(ExitCode::recordNotWritten), say(exitNotWritten)},
                  {exitCode(ExitCode::interrupted), say(exitInterrupted)}},
                 5);
}

std::string profileFooter(Language language) {
    std::vector<Row> rows = parameterRows(language);
    rows.push_back({std::string(versionKey), std::string(versionValue.in(language))});
    return table(language, profileHeading, rows, 30) + "\n" + std::string(keysLeftOut.in(language));
}

}  // namespace dm::cli::help
