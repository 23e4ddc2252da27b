// Another instrument behind the port's name in the middle of a session, as
// when an adapter is pulled and the next instrument plugged in at once, or
// two adapters swap numbers: the first is reported unplugged and gets
// nothing more, and nothing of its session reaches the second, which the
// station serves from its own handshake.
#include <algorithm>
#include <filesystem>

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;

const std::string settingLine = "+++@@@AAA=setting\\r\\n";
const std::string workingLine = "+++@@@AAA=working\\r\\n";
const std::string versionLine = "+++@@@AAA=Ver\\r\\n";

class CliDeviceSwapTest : public CliTest {
protected:
    // The name COMn made to lead to `device` in one step, as udev re-points
    // a by-id link.
    void repoint(std::int32_t number, const std::filesystem::path& device) const {
        const std::filesystem::path link = linkFolder / ("com" + std::to_string(number));
        const std::filesystem::path next = linkFolder / ("com" + std::to_string(number) + ".next");
        std::filesystem::create_symlink(device, next);
        std::filesystem::rename(next, link);
    }
    // The handshake has begun: the probe that found the instrument in
    // setting mode is its first stage, the version query its second.
    static bool handshakeBegun(const VirtualInstrument& instrument) {
        return std::ranges::count(receivedCommands(instrument), versionLine) >= 1;
    }

    // A line of two instruments on COM900 at `pace`, the second put behind
    // the name once the first's handshake has begun (`unplugFirst`: the
    // first pulled out then).
    void swapInTheMiddleOfAHandshake(const std::string& pace, bool unplugFirst) {
        auto first = startInstrument({"--setting-window", "0"});
        const auto second = startInstrument({"--setting-window", "0"}, port + 1);
        auto cli = launch({"provision", profile.string(), "--port", portName(), "--pace", pace,
                           "--count", "2", "--report", report.string()});
        ASSERT_TRUE(eventually([&] { return handshakeBegun(*first); })) << first->log();
        if (unplugFirst) {
            first->stop();
        }
        repoint(port, second->terminalPath());
        const CliRun result = cli->finish(60s);

        const auto lines = instrumentRecords(jsonLines(report));
        ASSERT_EQ(lines.size(), 2u) << result.out << result.err;
        EXPECT_EQ(lines[0]["failure"], "unplugged") << lines[0];
        EXPECT_EQ(lines[0]["state"], "not_written") << lines[0];
        EXPECT_EQ(lines[1]["result"], "ok") << lines[1];
        EXPECT_EQ(result.exitCode, 2) << result.err;

        const auto firstGot = receivedCommands(*first);
        EXPECT_EQ(std::ranges::count(firstGot, workingLine), 0) << first->log();
        EXPECT_FALSE(first->logHas("values now")) << first->log();
        // The second: its own probe (its handshake's first stage) and the
        // rest of its handshake first, its values, and the working command
        // last.
        const auto secondGot = receivedCommands(*second);
        ASSERT_GE(secondGot.size(), 4u) << second->log();
        EXPECT_EQ(secondGot[0], settingLine) << second->log();
        EXPECT_EQ(secondGot[1], versionLine) << second->log();
        EXPECT_EQ(secondGot.back(), workingLine) << second->log();
        EXPECT_EQ(std::ranges::count(secondGot, workingLine), 1) << second->log();
        EXPECT_TRUE(second->logHas("values now 57600,none,19200,odd")) << second->log();
    }

    std::filesystem::path profile =
        writeFile("line.json", R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})");
    std::filesystem::path report = folder.path() / "report.jsonl";
};

// At the window's pace the port is opened by name before every command: the
// next open reaches the second instrument, and is refused before any byte.
TEST_F(CliDeviceSwapTest, AnotherInstrumentBehindTheNameAtTheWindowsPaceGetsNothingOfTheSession) {
    swapInTheMiddleOfAHandshake("window", false);
}

// At the line's pace the port stays open: pulling the first out loses the
// line, and the look at the port after it finds another device there.
TEST_F(CliDeviceSwapTest, AnInstrumentPulledOutAndReplacedInMidHandshakeIsUnpluggedNotSilent) {
    swapInTheMiddleOfAHandshake("line", true);
}

}  // namespace
}  // namespace dm::e2e
