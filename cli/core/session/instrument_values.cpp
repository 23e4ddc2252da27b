/*
 * Turns one raw parameter reply into ten texts fit to show and to write back, or into the reason
 * it was turned down. The checks run from coarse to fine: prefix, number of fields, then each
 * field, and the first that fails ends the reading.
 */
#include "session/instrument_values.hpp"

#include <algorithm>
#include <string>

#include "profiles/profile.hpp"
#include "support/text_routines.hpp"

namespace dm::cli {

namespace {

ValuesRead refused(BadReply::Problem problem, const Text& reply, std::size_t count = 0,
                   std::size_t field = 0) {
    return {std::nullopt, {}, BadReply{problem, count, field, reply}};
}

// A timeout or poll interval as the window's range guard leaves it; none for
// a text that is no whole number.
std::optional<Text> guardedNumber(const Text& text, NumberLimits limits) {
    // The clamp is tried before the digit test, so 20000 becomes 10000 and a number below the
    // range is replaced too, though its minus sign would fail that test.
    if (const std::optional<std::int32_t> limit = limits.clampOf(textToSaturatedInteger(text))) {
        return std::to_string(*limit);
    }
    // all_of holds for an empty text, hence the separate check. An accepted text is returned as
    // sent, leading zeros included.
    const bool whole = !text.empty() && std::all_of(text.begin(), text.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
    return whole ? std::optional<Text>(text) : std::nullopt;
}

}  // namespace

ValuesRead wholeValuesOf(const Text& reply) {
    if (!isParameterReply(reply)) {
        return refused(BadReply::Problem::noPrefix, reply);
    }
    const ParameterRecord record = parseParameterReply(reply);
    if (record.presentFields < parameterCount) {
        return refused(BadReply::Problem::fewValues, reply, record.presentFields);
    }
    // Copied before the loop guards the numbers in values, so that sent keeps what the instrument
    // really reported.
    const ParameterTexts sent = textsOf(record);
    ParameterTexts values = sent;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const Parameter& parameter = parameterTable[field];
        if (!parameter.isNumber()) {
            if (vocabularyIndexOf(record, field) < 0) {
                return refused(BadReply::Problem::unknownValue, reply, parameterCount, field);
            }
            continue;
        }
        const std::optional<Text> number = guardedNumber(values[field], parameter.limits);
        if (!number) {
            return refused(BadReply::Problem::unknownValue, reply, parameterCount, field);
        }
        values[field] = *number;
    }
    return {values, sent, std::nullopt};
}

}  // namespace dm::cli
