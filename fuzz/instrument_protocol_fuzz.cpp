// The virtual instrument's protocol on arbitrary received bytes, in arbitrary
// pieces and at arbitrary times, under each fault. Fields: the fault (0..8),
// how many values the few-values fault sends, the long burst's length, the
// setting window in ms, the time between pieces in ms; then the pieces.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "instrument_protocol.hpp"
#include "link/command_protocol.hpp"

namespace {

using dm::fuzz::require;
using namespace dm::instrument;
using std::chrono::milliseconds;

constexpr std::size_t replyCapacity = 250;  // what the PC keeps of one burst

// A number within the parameter's limits (leading zeros allowed), or an
// entry of its vocabulary.
bool isValidValue(std::size_t index, const std::string& value) {
    const dm::Parameter& parameter = dm::parameterTable[index];
    if (!parameter.isNumber()) {
        // A value that is not a number has to match a vocabulary entry exactly, letter case
        // included.
        return std::find(parameter.vocabulary.begin(), parameter.vocabulary.end(), value) !=
               parameter.vocabulary.end();
    }
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    // Without the min, a value of nothing but zeros would make substr start at npos and throw.
    // With it, "007" leaves "7", and "000" leaves an empty string, which counts as 0 below.
    const std::string significant =
        value.substr(std::min(value.find_first_not_of('0'), value.size()));
    // Bounds the digits before std::stoll, which throws on a number too large for it. With a
    // maximum of 5000, "0012345" leaves five digits against four and is refused unconverted.
    const std::size_t longest = std::to_string(parameter.limits.maximum).size();
    return digits && significant.size() <= longest &&
           parameter.limits.holds(significant.empty() ? 0 : std::stoll(significant));
}

// Splits at every comma and keeps empty fields: "a,,b" gives three fields, "a," gives two, and an
// empty text gives one empty field.
std::vector<std::string> commaFields(std::string_view text) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        // At the last field comma is npos, and substr cuts the oversized count to what is left.
        fields.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The reply as the PC's assembler shows it: one burst, zero bytes left out,
// its first 250 bytes.
std::string asTheHostSeesIt(const std::vector<Action>& reply) {
    std::string burst;
    for (const Action& action : reply) {
        burst += action.bytes;
    }
    // The cut comes before the zeros are removed, because they take up room in the burst too: 252
    // bytes with four zeros among the first 250 show as 246. The min keeps a short burst from
    // being padded.
    burst.resize(std::min(burst.size(), replyCapacity));
    burst.erase(std::remove(burst.begin(), burst.end(), '\0'), burst.end());
    return burst;
}

// The PC reads back the values the instrument holds, as many as it sent.
void checkParameterReply(const InstrumentProtocol& protocol, const Config& config,
                         const std::vector<Action>& reply) {
    const std::string shown = asTheHostSeesIt(reply);
    if (config.fault == Fault::noPrefix) {
        require(!dm::isParameterReply(shown), "no-prefix: the parameter reply lacks the prefix");
        return;
    }
    // A gap longer than the framing, or a hang-up, leaves the PC half a reply.
    if (config.fault == Fault::gap || config.fault == Fault::hangUp) {
        return;
    }
    // The input may ask for up to 11 values, more than there are parameters, so the count is
    // capped before it indexes values().
    const std::size_t sent = config.fault == Fault::fewValues
                                 ? std::min(config.fewValues, dm::parameterCount)
                                 : dm::parameterCount;
    // Prefix, two further bytes and a comma between neighbouring values; three values need two
    // commas. With no values, sent - 1 would wrap round to a huge number, hence the test.
    std::size_t lineLength = dm::commandPrefix.size() + 2 + (sent > 0 ? sent - 1 : 0);
    for (std::size_t i = 0; i < sent; ++i) {
        lineLength += protocol.values()[i].size();
    }
    if (config.fault == Fault::garbage) {
        lineLength += 8;  // the garbage before it, zeros and all
    }
    // Past the capacity the end of the reply is cut off, so its last values need not match. A
    // reply of exactly 250 bytes is still checked.
    if (lineLength > replyCapacity || sent == 0) {
        return;
    }
    require(dm::isParameterReply(shown), "the parameter reply carries the prefix");
    const dm::ParameterRecord record = dm::parseParameterReply(shown);
    require(record.presentFields == sent, "the PC reads as many values as were sent");
    for (std::size_t i = 0; i < std::min(sent, dm::comboFieldCount); ++i) {
        const std::int32_t index = dm::vocabularyIndexOf(record, i);
        // The sign is tested first, so that a -1 for a value not found never becomes an index.
        require(index >= 0 && dm::parameterTable[i].vocabulary[static_cast<std::size_t>(index)] ==
                                  protocol.values()[i],
                "the PC selects the value the instrument holds");
    }
    // Value 8 is the ninth, so it can be compared once nine were sent; value 9 likewise needs ten.
    require(sent < 9 || record.timeout == protocol.values()[8], "the PC reads the timeout as held");
    require(sent < 10 || record.pollInterval == protocol.values()[9],
            "the PC reads the poll interval as held, and nothing after it");
}

void checkExchange(const Exchange& exchange, Mode before, const InstrumentProtocol& protocol,
                   const Config& config) {
    const bool complete = exchange.command.ends_with("\r\n");
    // A line is given up at the first byte beyond longestLine, and the exchange still carries all
    // its bytes. The final accounting of received bytes relies on that.
    require(complete || (exchange.note == "line too long, dropped" &&
                         exchange.command.size() == longestLine + 1),
            "an exchange is a whole line, or an overlong one dropped");
    // Stands ahead of the early returns, so a dropped line, a silent instrument or a refused
    // command must leave valid values too.
    for (std::size_t i = 0; i < protocol.values().size(); ++i) {
        require(isValidValue(i, protocol.values()[i]), "the instrument holds only valid values");
    }
    if (!complete || config.fault == Fault::silent) {
        require(exchange.reply.empty(), "no reply to a dropped line or when silent");
        return;
    }
    // The line end is known to be there by now, so taking off two bytes cannot underflow.
    const std::string_view body =
        std::string_view(exchange.command).substr(0, exchange.command.size() - 2);
    const bool isCommand = body.starts_with(dm::commandPrefix);
    const std::string_view argument = isCommand ? body.substr(dm::commandPrefix.size()) : "";
    // Judged by the mode before the line, since the command itself may change it.
    if (!isCommand || (before == Mode::working && argument != "setting")) {
        require(exchange.reply.empty() && protocol.mode() == before,
                "outside setting mode only the setting command is answered");
        return;
    }
    if (exchange.note.starts_with("values now")) {
        const auto fields = commaFields(argument);
        // Given both ends of both ranges, std::equal also fails on a field too many or too few.
        require(std::equal(fields.begin(), fields.end(), protocol.values().begin(),
                           protocol.values().end()),
                "an accepted write holds exactly the values written");
    }
    if (argument == "?") {
        checkParameterReply(protocol, config, exchange.reply);
    }
}

// Turns \r, \n and \x with two hex digits back into bytes; after a backslash any other character
// stands for itself. A lone backslash at the end is kept.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'r') {
            bytes += '\r';
        } else if (next == 'n') {
            bytes += '\n';
        } else if (next == 'x' && i + 2 < text.size()) {
            // "\xe9" becomes the byte 233. std::stoi throws if no hex digit follows, so this suits
            // text made by escaped().
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            // Stops on the second digit; the loop's own step moves past it.
            i += 2;
        } else {
            bytes += next;
        }
    }
    return bytes;
}

void checkEscaped(std::string_view bytes) {
    const std::string text = escaped(bytes);
    require(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; }),
            "escaped: only printable ASCII");
    require(unescaped(text) == bytes, "escaped: reads back as the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dm::fuzz::Fields fields(data, size);
    Config config;
    // The cast to unsigned keeps the remainder from being negative: -1 becomes 4294967295, which
    // gives fault 3.
    config.fault = static_cast<Fault>(static_cast<unsigned>(fields.number(0)) % 9);
    config.fewValues = static_cast<unsigned>(fields.number(1)) % 12;
    config.burstLength = static_cast<unsigned>(fields.number(2)) % 600;
    config.settingWindow = milliseconds(static_cast<unsigned>(fields.number(3)) % 10000);
    const milliseconds step(static_cast<unsigned>(fields.number(4)) % 5000);

    InstrumentProtocol protocol(config);
    // Gets the same configuration, bytes and times as the first instance, so any difference comes
    // from how the bytes were split.
    InstrumentProtocol byteByByte(config);
    std::string received;
    std::string accounted;
    milliseconds sincePowerUp{0};
    for (const std::string_view piece : fields.from(5)) {
        received += piece;
        // Byte by byte, each exchange is checked against the state it left.
        std::vector<Exchange> single;
        for (const char byte : piece) {
            const Mode before = byteByByte.mode();
            for (Exchange& exchange : byteByByte.receive({&byte, 1}, sincePowerUp)) {
                checkExchange(exchange, before, byteByByte, config);
                single.push_back(std::move(exchange));
            }
        }
        const std::vector<Exchange> exchanges = protocol.receive(piece, sincePowerUp);
        // Equal counts make it valid to index single below.
        require(exchanges.size() == single.size(), "pieces or single bytes: the same lines");
        for (std::size_t i = 0; i < exchanges.size(); ++i) {
            // Replies are compared as joined bytes, so the two may divide them into actions
            // differently.
            require(exchanges[i].command == single[i].command &&
                        exchanges[i].note == single[i].note &&
                        asTheHostSeesIt(exchanges[i].reply) == asTheHostSeesIt(single[i].reply),
                    "pieces or single bytes: the same exchanges");
            accounted += exchanges[i].command;
        }
        require(protocol.mode() == byteByByte.mode() && protocol.values() == byteByByte.values(),
                "pieces or single bytes: the same state");
        // Time advances between pieces, so all bytes of one piece share a time. A step of 0
        // delivers everything at once.
        sincePowerUp += step;
    }
    // Must hold before the substr below, which would throw if accounted were longer than received.
    require(received.starts_with(accounted), "every line is the bytes received, in order");
    const std::string_view rest = std::string_view(received).substr(accounted.size());
    require(rest.find("\r\n") == std::string_view::npos && rest.size() <= longestLine,
            "what is left holds no line end and is no longer than a line");
    checkEscaped(received);
    return 0;
}
