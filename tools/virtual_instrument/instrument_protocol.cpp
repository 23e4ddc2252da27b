/*
 * Cuts the received bytes into lines and answers each with a list of actions for the caller to
 * carry out. receive() collects bytes until a line is complete, handleLine() picks the answer from
 * the command and the current mode, and the reply functions build the actions and apply the
 * configured fault. Mode, values and the unfinished line last from call to call, so an answer
 * depends on what came before.
 */
#include "instrument_protocol.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "link/command_protocol.hpp"

namespace dm::instrument {
namespace {

constexpr std::string_view lineEnd = "\r\n";

// Bytes that no reply test of the PC side recognises, a zero among them.
constexpr std::string_view garbageBytes{"\x00\xff\x80\x1b~?\x7f\x00", 8};

// Keeps empty fields, so an empty text gives one empty field, and a write with nothing after the
// prefix fails on its count.
std::vector<std::string> splitAtCommas(std::string_view text) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        fields.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// A number as the instrument takes it: decimal digits (leading zeros
// allowed) whose value lies within the parameter's limits.
bool isNumberWithin(std::string_view text, NumberLimits limits) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a minus sign, so "-0" would pass as 0 without the test of the first
    // character. The test for empty text comes first because front() needs a character.
    return !text.empty() && error == std::errc{} && stop == end && text.front() != '-' &&
           limits.holds(value);
}

// `index` must be below parameterCount; writeReply() checks the number of fields before it calls
// this.
bool isValidField(std::size_t index, std::string_view field) {
    const Parameter& parameter = parameterTable[index];
    // The numbers within the limits that the PC's range guard keeps them to.
    return parameter.isNumber() ? isNumberWithin(field, parameter.limits)
                                : isVocabularyEntry(parameter, field);
}

// Joins the first `count` values with commas; a larger count stops at the end of the array, and 0
// gives an empty text.
std::string joined(const std::array<std::string, parameterCount>& values, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < values.size(); ++i) {
        text += (i == 0 ? "" : ",") + values[i];
    }
    return text;
}

Action send(std::string bytes) { return {Action::Kind::send, std::move(bytes), {}}; }

}  // namespace

InstrumentProtocol::InstrumentProtocol(Config config) : config_(std::move(config)) {}

std::vector<Exchange> InstrumentProtocol::receive(std::string_view bytes,
                                                  std::chrono::milliseconds sincePowerUp) {
    std::vector<Exchange> exchanges;
    for (const char byte : bytes) {
        pending_.push_back(byte);
        // A line may arrive over several calls, and one call may complete several lines. The line
        // end is tested before the length, so a line whose last byte takes it just over the limit
        // is still handled.
        if (pending_.ends_with(lineEnd)) {
            exchanges.push_back(handleLine(std::exchange(pending_, {}), sincePowerUp));
        } else if (pending_.size() > longestLine) {
            // Reported with an empty reply. The bytes that follow are read as the start of a new
            // line.
            exchanges.push_back({std::exchange(pending_, {}), {}, "line too long, dropped"});
        }
    }
    return exchanges;
}

Exchange InstrumentProtocol::handleLine(const std::string& line,
                                        std::chrono::milliseconds sincePowerUp) {
    Exchange exchange{line, {}, {}};
    // The line must still have its line end, which is cut off here unchecked; receive() passes
    // only such lines.
    std::string_view text(line);
    text.remove_suffix(lineEnd.size());
    if (config_.fault == Fault::silent) {
        exchange.note = "silent";
        return exchange;
    }
    if (!text.starts_with(commandPrefix)) {
        exchange.note = "not a command";
        return exchange;
    }
    const std::string_view body = text.substr(commandPrefix.size());
    // Tested before the mode, as it is the one command that working mode answers.
    if (body == "setting") {
        exchange.reply = settingReply(sincePowerUp, exchange.note);
        return exchange;
    }
    if (mode_ != Mode::setting) {
        exchange.note = "working mode: ignored";
        return exchange;
    }
    if (body == "Ver") {
        exchange.reply = plainReply(config_.version + "\r\n");
        exchange.note = "version";
    } else if (body == "?") {
        exchange.reply = parameterReply();
        exchange.note = "parameters";
    } else if (body == "working") {
        mode_ = Mode::working;
        exchange.reply = plainReply("+++@@@AAA=working ok\r\n");
        exchange.note = "working mode";
    } else {
        // Whatever is no known command counts as a write, so a mistyped command gets the error
        // reply.
        exchange.reply = writeReply(body, exchange.note);
    }
    return exchange;
}

std::vector<Action> InstrumentProtocol::settingReply(std::chrono::milliseconds sincePowerUp,
                                                     std::string& note) {
    const bool windowOpen =
        config_.settingWindow.count() == 0 || sincePowerUp < config_.settingWindow;
    // The window limits only the way into setting mode. With a window of 5000 ms the command is
    // taken at 4999 ms and ignored at 5000, but once in setting mode it is confirmed at any time.
    if (!windowOpen && mode_ != Mode::setting) {
        note = "setting window closed: ignored";
        return {};
    }
    // Returns before the mode changes, so later commands are ignored as in working mode.
    if (config_.fault == Fault::okToSetting) {
        note = "answered OK";
        return plainReply("OK\r\n");
    }
    mode_ = Mode::setting;
    note = "setting mode";
    return plainReply("+++@@@AAA=setting ok\r\n");
}

std::vector<Action> InstrumentProtocol::parameterReply() const {
    const std::size_t count =
        config_.fault == Fault::fewValues ? config_.fewValues : parameterCount;
    const std::string prefix = config_.fault == Fault::noPrefix ? "" : std::string(commandPrefix);
    // `written_` is never reset, so from the first accepted write on the read-back values replace
    // the stored ones in each reply.
    const auto& values = written_ && config_.readBack ? *config_.readBack : config_.values;
    std::string reply = prefix + joined(values, count) + "\r\n";
    switch (config_.fault) {
        case Fault::longBurst:
            // The padding follows the line end. With the default values the reply has 63 bytes, so
            // a burst of 300 gets 237 fill characters; max() keeps a small burst length from
            // cutting the reply.
            reply.resize(std::max(reply.size(), config_.burstLength), '#');
            return plainReply(std::move(reply));
        case Fault::gap: {
            // An odd length puts the extra byte in the second part: 63 bytes are sent as 31 and
            // 32.
            const std::size_t middle = reply.size() / 2;
            return {send(reply.substr(0, middle)),
                    {Action::Kind::pause, {}, config_.gap},
                    send(reply.substr(middle))};
        }
        case Fault::hangUp:
            return {send(reply.substr(0, reply.size() / 2)), {Action::Kind::hangUp, {}, {}}};
        default:
            return plainReply(std::move(reply));
    }
}

std::vector<Action> InstrumentProtocol::writeReply(std::string_view body, std::string& note) {
    const auto fields = splitAtCommas(body);
    bool valid = fields.size() == config_.values.size();
    // Every field is checked before any is stored, so a refused write leaves the old values whole.
    for (std::size_t i = 0; valid && i < fields.size(); ++i) {
        valid = isValidField(i, fields[i]);
    }
    if (!valid) {
        note = "not understood";
        return plainReply("+++@@@AAA=error\r\n");
    }
    std::copy(fields.begin(), fields.end(), config_.values.begin());
    written_ = true;
    note = "values now " + joined(config_.values, config_.values.size());
    return plainReply("+++@@@AAA=ok\r\n");
}

std::vector<Action> InstrumentProtocol::plainReply(std::string text) const {
    if (config_.fault == Fault::garbage) {
        text.insert(0, garbageBytes);
    }
    return {send(std::move(text))};
}

}  // namespace dm::instrument
