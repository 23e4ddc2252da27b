/*
 * Adds up how long a list of exchanges must occupy the line, as a low and a high bound, and builds
 * the lists for a provisioning and a read. Only the lengths of the command and reply texts enter
 * the sum, so the lists have to match the real traffic byte for byte in size, prefix and line
 * ending included.
 */
#include "line_floor.hpp"

#include "link/command_protocol.hpp"
#include "link/reply_assembler.hpp"

namespace dm::bench {

namespace {

// 10 bits at 9600 bit/s take about 1.042 ms, so the 7 bytes of "V1.00\r\n" take about 7.3 ms.
constexpr double byteMilliseconds = 10.0 * 1000.0 / 9600.0;

std::string withPrefix(const std::string& text) {
    return std::string(commandPrefix) + text + "\r\n";
}

}  // namespace

LineFloor floorOf(const std::vector<Exchange>& exchanges, const LinkRules& rules) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const double tick = Milliseconds(ReplyAssembler::tick).count();
    const double silenceHigh = ReplyAssembler::silenceTicks * tick;
    // The reply may end just before a tick, which then counts as a whole one. If three ticks of 10
    // ms were needed, the silence would last 20 to 30 ms.
    const double silenceLow = silenceHigh - tick;
    const double open =
        rules.reopensBeforeEachCommand() ? Milliseconds(LinkRules::reopenPause).count() : 0.0;
    // When the wait ends with the framed reply there is no poll to add, and the bounds differ by
    // one tick per exchange.
    const double poll = rules.awaitEndsWhenFramed() ? 0.0 : Milliseconds(LinkRules::poll).count();
    LineFloor floor;
    for (const Exchange& exchange : exchanges) {
        const double bytes = static_cast<double>(exchange.reply.size()) * byteMilliseconds;
        floor.low += open + bytes + silenceLow;
        floor.high += open + bytes + silenceHigh + poll;
        // Summed apart from the bounds, so a caller can add it for a real line.
        floor.commands += static_cast<double>(exchange.command.size()) * byteMilliseconds;
    }
    return floor;
}

std::vector<Exchange> provisioningExchanges(const std::string& values, const std::string& before,
                                            bool withProbe) {
    std::vector<Exchange> exchanges;
    const Exchange setting{std::string(command::enterSetting), withPrefix("setting ok")};
    if (withProbe) {
        // The probe is the same exchange as the handshake's first, so it simply appears twice.
        exchanges.push_back(setting);
    }
    exchanges.push_back(setting);
    exchanges.push_back({std::string(command::versionQuery), "V1.00\r\n"});
    exchanges.push_back({std::string(command::readParameters), withPrefix(before)});
    exchanges.push_back({withPrefix(values), withPrefix("ok")});
    // The read-back returns the new values, where the read before the write returned `before`; the
    // two replies may differ in length.
    exchanges.push_back({std::string(command::readParameters), withPrefix(values)});
    exchanges.push_back({std::string(command::backToWorking), withPrefix("working ok")});
    return exchanges;
}

std::vector<Exchange> readExchanges(const std::string& values) {
    return {{std::string(command::enterSetting), withPrefix("setting ok")},
            {std::string(command::versionQuery), "V1.00\r\n"},
            {std::string(command::readParameters), withPrefix(values)},
            {std::string(command::backToWorking), withPrefix("working ok")}};
}

}  // namespace dm::bench
