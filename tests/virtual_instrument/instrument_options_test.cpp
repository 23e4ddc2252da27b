/*
 * Checks how parseOptions turns a command line into either options or an error text. The tests go
 * through parse(), which supplies a fixed default link folder; the case without such a folder
 * calls parseOptions itself. Where options are expected, their presence is asserted first, because
 * the checks after it dereference them. Some arguments land in Options itself, others in its
 * protocol part, which configures the simulated device.
 */
#include "instrument_options.hpp"

#include <gtest/gtest.h>

namespace dm::instrument {
namespace {

const std::filesystem::path defaultFolder = "/run/user/1000/dualmaster/ports";

ParsedOptions parse(const std::vector<std::string>& arguments) {
    return parseOptions(arguments, defaultFolder);
}

TEST(InstrumentOptions, DefaultsAreThePlainDevice) {
    const auto parsed = parse({});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->linkFolder, defaultFolder);
    EXPECT_FALSE(parsed.options->comNumber);
    EXPECT_EQ(parsed.options->protocol.settingWindow, std::chrono::milliseconds(5000));
    EXPECT_EQ(parsed.options->protocol.fault, Fault::none);
    // A byte is ten bits on the line, with start and stop bit: at 9600 baud 10 / 9600 s is
    // 1041666.67 ns, cut to whole nanoseconds.
    EXPECT_EQ(byteTime(parsed.options->baudRate), std::chrono::nanoseconds(1'041'666));
}

TEST(InstrumentOptions, EveryOptionTakesItsValue) {
    const auto parsed = parse({"--setting-window",
                               "0.5",
                               "--link-dir",
                               "/tmp/x",
                               "--com",
                               "12",
                               "--version-reply",
                               "V2.10",
                               "--values",
                               "1200,odd,2400,even,4800,none,9600,none,5,6",
                               "--fault",
                               "gap",
                               "--gap-ms",
                               "40",
                               "--few-values",
                               "3",
                               "--burst-length",
                               "260",
                               "--baud",
                               "19200",
                               "--read-back",
                               "1200,odd,2400,even,4800,none,9600,none,99999,-7"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& options = *parsed.options;
    // The window is given in seconds and may have a fraction, 0.5 for 500 ms, while --gap-ms
    // counts in milliseconds.
    EXPECT_EQ(options.protocol.settingWindow, std::chrono::milliseconds(500));
    EXPECT_EQ(options.linkFolder, std::filesystem::path("/tmp/x"));
    EXPECT_EQ(options.comNumber, 12);
    EXPECT_EQ(options.protocol.version, "V2.10");
    EXPECT_EQ(options.protocol.values[9], "6");
    ASSERT_TRUE(options.protocol.readBack);
    // The ninth value comes through as text, although 99999 is above the 10000 that a write to the
    // instrument accepts at most.
    EXPECT_EQ((*options.protocol.readBack)[8], "99999");
    EXPECT_EQ(options.protocol.fault, Fault::gap);
    EXPECT_EQ(options.protocol.gap, std::chrono::milliseconds(40));
    EXPECT_EQ(options.protocol.fewValues, 3u);
    EXPECT_EQ(options.protocol.burstLength, 260u);
    EXPECT_EQ(options.baudRate, 19200);
}

TEST(InstrumentOptions, NoLinkHelpAndVersion) {
    const auto parsed = parse({"--no-link", "--help", "--version"});
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.options->link);
    // --no-link also drops the default folder that parse() passed in.
    EXPECT_FALSE(parsed.options->linkFolder);
    EXPECT_TRUE(parsed.options->help);
    // The program's own version, not the instrument's reply.
    EXPECT_TRUE(parsed.options->version);
    // Two members share the name: the flag set by --version must leave the reply text, set by
    // --version-reply, at its default.
    EXPECT_EQ(parsed.options->protocol.version, Config{}.version);
    EXPECT_NE(usage(defaultFolder).find(defaultFolder.string()), std::string::npos);
}

// No trusted default folder: a link needs a folder named on the command line.
TEST(InstrumentOptions, WithoutADefaultFolderALinkNeedsOne) {
    const auto unplaced = parseOptions({}, std::nullopt);
    // Parsing succeeds without a folder and still asks for a link, so whoever uses the options has
    // to check linkFolder before making one.
    ASSERT_TRUE(unplaced.options);
    EXPECT_TRUE(unplaced.options->link);
    EXPECT_FALSE(unplaced.options->linkFolder);
    const auto placed = parseOptions({"--no-link", "--link-dir", "/tmp/x"}, std::nullopt);
    ASSERT_TRUE(placed.options);
    EXPECT_TRUE(placed.options->link) << "the last of the two counts";
    EXPECT_EQ(placed.options->linkFolder, std::filesystem::path("/tmp/x"));
}

TEST(InstrumentOptions, BadArgumentsAreRefusedWithAReason) {
    // The list covers values out of range or not numeric, lists shorter and longer than ten, an
    // option without its value, an unknown option and a stray word.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--fault", "loud"},
                                               {"--com", "0"},
                                               {"--com", "x"},
                                               {"--setting-window", "-1"},
                                               {"--values", "1,2,3"},
                                               {"--values", "1,2,3,4,5,6,7,8,9,10,11"},
                                               {"--baud"},
                                               {"--frobnicate", "1"},
                                               {"stray"}}) {
        const auto parsed = parse(arguments);
        EXPECT_FALSE(parsed.options) << arguments.front();
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
}  // namespace dm::instrument
