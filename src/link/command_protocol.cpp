#include "link/command_protocol.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "support/text_routines.hpp"

namespace dm {

namespace {

// The eight vocabulary fields of a record in wire order, so that parsing and
// reading a record walk one table.
constexpr std::array<std::int32_t ParameterRecord::*, comboFieldCount> comboFields = {
    &ParameterRecord::port1Baud,   &ParameterRecord::port1Parity, &ParameterRecord::port2Baud,
    &ParameterRecord::port2Parity, &ParameterRecord::port3Baud,   &ParameterRecord::port3Parity,
    &ParameterRecord::port4Baud,   &ParameterRecord::port4Parity};

constexpr std::size_t timeoutField = comboFieldCount;
constexpr std::size_t pollIntervalField = comboFieldCount + 1;

bool contains(TextView text, TextView needle) { return findText(text, needle, 1, false) >= 1; }

// Index of the first vocabulary entry that occurs in the item; the list
// order decides for an item that names two entries.
std::int32_t matchVocabulary(TextView item, std::span<const TextView> vocabulary) {
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        if (contains(item, vocabulary[i])) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// The parameters end at the first line end after the prefix. Whatever
// follows (the filler of a burst cut at 250 bytes, a second line) is no part
// of the ten items: left in, it would become part of the poll interval's text
// and go back to the instrument as a line of its own on the next write. A
// line end before the prefix does not count, as item 1 carries those bytes.
TextView parametersOf(TextView reply) {
    const std::size_t prefixAt = reply.find(commandPrefix);
    const std::size_t afterPrefix =
        prefixAt == TextView::npos ? 0 : prefixAt + commandPrefix.size();
    const std::size_t lineEnd = reply.find_first_of("\r\n", afterPrefix);
    return lineEnd == TextView::npos ? reply : reply.substr(0, lineEnd);
}

}  // namespace

bool isSettingReply(TextView reply) { return contains(reply, "setting"); }

bool isParameterReply(TextView reply) { return contains(reply, commandPrefix); }

ParameterRecord parseParameterReply(TextView reply) {
    std::vector<Text> items;
    splitText(parametersOf(reply), ",", 0, items);

    ParameterRecord record;
    record.presentFields = std::min(items.size(), parameterCount);
    for (std::size_t field = 0; field < record.presentFields; ++field) {
        const Text& item = items[field];
        if (field < comboFieldCount) {
            record.*comboFields[field] = matchVocabulary(item, parameterTable[field].vocabulary);
        } else if (field == timeoutField) {
            record.timeout = item;
        } else {
            record.pollInterval = item;
        }
    }
    return record;
}

Text buildWriteCommand(const ParameterTexts& texts) {
    Text command(commandPrefix);
    for (std::size_t field = 0; field < texts.size(); ++field) {
        if (field > 0) {
            command += ',';
        }
        command += texts[field];
    }
    command += command::lineEnd;
    return command;
}

std::int32_t vocabularyIndexOf(const ParameterRecord& record, std::size_t field) {
    return field < comboFieldCount ? record.*comboFields[field] : -1;
}

ParameterTexts textsOf(const ParameterRecord& record) {
    ParameterTexts texts;
    for (std::size_t field = 0; field < comboFieldCount; ++field) {
        const std::int32_t index = record.*comboFields[field];
        const std::span<const TextView> words = parameterTable[field].vocabulary;
        if (index >= 0 && static_cast<std::size_t>(index) < words.size()) {
            texts[field] = Text(words[static_cast<std::size_t>(index)]);
        }
    }
    texts[timeoutField] = record.timeout;
    texts[pollIntervalField] = record.pollInterval;
    return texts;
}

}  // namespace dm
