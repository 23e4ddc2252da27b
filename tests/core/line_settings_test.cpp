/*
 * Runs refusedSetting over pairs of serial settings and line capabilities and compares the error
 * it returns, or the lack of one. The result depends on both: 1.5 stop bits and mark parity are
 * refused on a plain line, while 9 data bits are refused even where both extra capabilities are
 * present.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serial/serial_channel.hpp"

namespace dm {
namespace {

// What every channel refuses, and how: the same error on every platform, so
// a program never learns a line's limits from one channel only.
TEST(RefusedSetting, NamesTheFirstSettingTheLineCannotTake) {
    struct Case {
        const char* what = "";
        SerialSettings settings;
        LineCapabilities line;
        std::optional<std::string> refused;  // the text, none when the line takes it
    };
    // The default capabilities have neither 1.5 stop bits nor mark and space parity, as the rows
    // that expect a refusal rely on.
    const LineCapabilities plain{};
    const LineCapabilities everything{.onePointFiveStopBits = true, .markAndSpaceParity = true};
    // Starts from the default settings, applies one change and returns the result, so a row states
    // only how it differs from the default line.
    const auto with = [](auto change) {
        SerialSettings settings;
        change(settings);
        return settings;
    };
    const Case cases[] = {
        {"the instrument's line", SerialSettings{}, plain, std::nullopt},
        {"two stop bits, even parity, 5 data bits", with([](SerialSettings& s) {
             s.stopBits = StopBits::two;
             s.parity = Parity::even;
             // 5 is the low edge: the same plain line refuses 4 in the last row.
             s.dataBits = 5;
         }),
         plain, std::nullopt},
        {"1.5 stop bits", with([](SerialSettings& s) { s.stopBits = StopBits::onePointFive; }),
         plain, "the line cannot be set to 1.5 stop bits"},
        {"1.5 stop bits where there are",
         with([](SerialSettings& s) { s.stopBits = StopBits::onePointFive; }), everything,
         std::nullopt},
        {"mark parity", with([](SerialSettings& s) { s.parity = Parity::mark; }), plain,
         "the line cannot be set to mark parity"},
        {"space parity where there is", with([](SerialSettings& s) { s.parity = Parity::space; }),
         everything, std::nullopt},
        {"9 data bits", with([](SerialSettings& s) { s.dataBits = 9; }), everything,
         "the line cannot be set to 9 data bits"},
        {"4 data bits before a bad parity", with([](SerialSettings& s) {
             // The line can take neither of these two settings. The expected text names the data
             // bits, which fixes the order: they are judged before the parity.
             s.dataBits = 4;
             s.parity = Parity::mark;
         }),
         plain, "the line cannot be set to 4 data bits"},
    };
    for (const Case& c : cases) {
        const std::optional<ChannelError> refused = refusedSetting(c.settings, c.line);
        // Both sides must agree before the texts are compared, because *c.refused is read whenever
        // an error came back.
        ASSERT_EQ(refused.has_value(), c.refused.has_value()) << c.what;
        if (refused) {
            EXPECT_EQ(refused->kind, ChannelError::Kind::settingsRefused) << c.what;
            EXPECT_EQ(refused->systemText, *c.refused) << c.what;
        }
    }
}

}  // namespace
}  // namespace dm
