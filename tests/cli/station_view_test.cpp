// What a person sees of a station: the live view's table, fitted to the
// terminal by display width, redrawn in place with the few sequences it uses,
// lines printed above it, its height kept to the terminal's; every write
// checked; and the station's options as given.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "language/terminal_text.hpp"
#include "output/console.hpp"
#include "station/station_board.hpp"
#include "station/station_options.hpp"

namespace dm::cli {
namespace {

// Widths count terminal columns, not bytes or characters: "失败：仪表（COM5）" has seven wide characters
// and four narrow ones, so 7 * 2 + 4 = 18. A text that is cut still has to fit with its dots: in 9
// columns "失败：" takes 6 and "..." the other 3.
TEST(TerminalText, WideCharactersTakeTwoColumnsAndNothingLeavesItsLine) {
    EXPECT_EQ(displayWidth("COM100"), 6u);
    EXPECT_EQ(displayWidth("等待仪表"), 8u);
    EXPECT_EQ(displayWidth("失败：仪表（COM5）"), 18u);
    EXPECT_EQ(fittedTo("失败：仪表没有回复", 9), "失败：...");
    EXPECT_EQ(fittedTo("ok", 9), "ok");
    // ESC, CR and LF each become one space, so the harmless rest of the sequence, "[2J", stays
    // readable and the text keeps to one row.
    EXPECT_EQ(fittedTo("a\x1b[2J\r\nb", 20), "a [2J  b") << "no sequence, no line end";
    // Neither byte can occur in UTF-8; each one is shown as its own "?" and takes one column.
    EXPECT_EQ(fittedTo("\xff\xfe", 5), "??");
    // Padding fills up by display width: "端口" already takes 4 of the 6 columns, so two spaces
    // follow. Counting its six UTF-8 bytes would add none and shift the columns after it.
    EXPECT_EQ(paddedTo("端口", 6), "端口  ");
    EXPECT_EQ(rightAlignedTo("12", 4), "  12");
}

// What a device, a link or an instrument names reaches a terminal with no
// control of any kind: C0, DEL, C1 (as UTF-8 and as raw 8-bit bytes), and
// bytes that are no UTF-8; every other character as it is.
TEST(TerminalText, EveryControlIsEscapedByteByByte) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    // Some literals below are split before "2J" because a hex escape takes in every hex digit that
    // follows: "\x9b2J" would be read as \x9b2, which does not fit a char.
    for (const Case& escaped : {
             Case{"USB\t(COM5)\n", "USB\\x09(COM5)\\x0a"}, Case{"a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
             Case{"\xc2\x9b"
                  "2J",
                  "\\xc2\\x9b2J"},                                // U+009B, CSI
             Case{"\xc2\x85|\xc2\x80", "\\xc2\\x85|\\xc2\\x80"},  // NEL, and the first C1
             Case{"\x9b"
                  "2J",
                  "\\x9b2J"},                           // a raw CSI in 8-bit text
             Case{"\xe0\x82\x9b", "\\xe0\\x82\\x9b"},   // an overlong CSI
             Case{"\xff\xc3", "\\xff\\xc3"},            // no UTF-8, cut
             Case{"仪表 \xc2\xa0é", "仪表 \xc2\xa0é"},  // past the controls: as it is
         }) {
        EXPECT_EQ(withControlsEscaped(escaped.text), escaped.shown) << escaped.text;
    }
}

TEST(StationBoard, TheTableNamesEachPortsStateAndCountsInColumns) {
    StationBoard board;
    // Added in descending order on purpose: the table is expected to list COM7 before COM100.
    board.add(100);
    board.add(7);
    board.set(100, PortState::writing);
    // One failed instrument that took 2.24 seconds: the failed column shows 1 and the last time is
    // rounded to 2.2. COM100 has finished none, so its time is a dash.
    board.count(7, false, 2.24);
    board.set(7, PortState::failed, "COM7上的仪表没有回复设置命令");
    const std::vector<std::string> table = boardTable(board.rows(), Language::chinese, 200);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], "端口    成功  失败  上一台  状态");
    EXPECT_EQ(table[1], "COM7       0     1   2.2秒  失败：COM7上的仪表没有回复设置命令");
    EXPECT_EQ(table[2], "COM100     0     0       -  写入中");

    // At 40 columns COM7's row has to be cut: the state column starts after 27 columns and the
    // Chinese detail alone needs 28. The language changes the table's own words, while the detail
    // is passed in as ready text.
    const std::vector<std::string> english = boardTable(board.rows(), Language::english, 40);
    EXPECT_EQ(english[0], "port    ok  failed   last  state");
    EXPECT_EQ(english[2], "COM100   0       0      -  writing");
    for (const std::string& row : english) {
        EXPECT_LE(displayWidth(row), 40u) << row;
    }
}

TEST(StationBoard, PortsBeyondTheTerminalsHeightAreSummedUpInOneRow) {
    StationBoard board;
    // 32 ports and a header need 33 rows. With 18 allowed, the header and the summary take two,
    // leaving 16 for COM100 to COM115; the other 16 are summed up.
    for (std::int32_t port = 100; port < 132; ++port) {
        board.add(port);
    }
    // These three ports all lie in the summed-up part, so each of them must show in the last row's
    // totals: one configured, one failed, and one still verifying, which counts as at work.
    board.count(120, true, 2.0);
    board.count(131, false, 1.5);
    board.set(125, PortState::verifying);
    const std::vector<std::string> table = boardTable(board.rows(), Language::english, 100, 18);
    ASSERT_EQ(table.size(), 18u) << "the header, 16 ports and the rest in one row";
    EXPECT_TRUE(table[16].starts_with("COM115")) << table[16];
    EXPECT_EQ(table[17], "COM116 to COM131, 16 more ports: 1 configured, 1 failed, 1 at work");
    EXPECT_EQ(boardTable(board.rows(), Language::english, 100, 33).size(), 33u) << "all fit";

    // The terminal's height, less two lines for the lines printed above.
    Console console{[](std::string_view text) { return std::string(text); }, false};
    console.allowLiveView([] { return std::size_t{80}; }, [] { return std::size_t{20}; });
    EXPECT_EQ(console.liveLines(), 18u);
}

#ifndef _WIN32
TEST(ConsoleOutput, AWriteThatFailsIsKeptAndToldOnce) {
    Console console{[](std::string_view text) { return std::string(text); }, false};
    int told = 0;
    // The callback runs on the first failed write only; the second failure below must leave `told`
    // at 1.
    console.watchLoss([&told] { ++told; });
    // Standard output on a full device for two writes, then back.
    std::fflush(stdout);
    // A duplicate keeps the real standard output reachable while its descriptor points elsewhere.
    // It is put back before the console's state is checked, so that a failed expectation can still
    // be printed.
    const int saved = ::dup(STDOUT_FILENO);
    // On Linux every write to /dev/full fails with ENOSPC. Standard output is flushed beforehand
    // so that text buffered earlier is not lost there too.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, STDOUT_FILENO), 0);
    console.printLine("lost");
    console.printJson("{}\n");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(full);
    // Asked after standard output works again: the first loss stays on record, with its error
    // code, and is not cleared by the recovery.
    const auto loss = console.firstLoss();
    ASSERT_TRUE(loss);
    EXPECT_TRUE(loss->standardOutput);
    EXPECT_EQ(loss->code, ENOSPC);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(console.standardOutputLost());
}
#endif

class LiveViewTest : public testing::Test {
protected:
    LiveViewTest() {
        // Allowing the live view is what turns it on; the column count comes from a function, here
        // a fixed 81, so no real terminal is needed.
        console.allowLiveView([] { return std::size_t{81}; });
        testing::internal::CaptureStdout();
    }
    // Ends the capture begun in the constructor, so a case calls it once, after its last output.
    std::string written() { return testing::internal::GetCapturedStdout(); }

    Console console{[](std::string_view text) { return std::string(text); }, false};
};

// ESC[2A with a carriage return goes back to the first of two rows, ESC[K clears the rest of a
// row, and ESC[J clears everything below the cursor.
TEST_F(LiveViewTest, RowsAreRedrawnInPlaceWithLinesAboveThem) {
    EXPECT_EQ(console.liveColumns(), 80u) << "one spare column: no row wraps";
    console.showLive({"a", "b"});
    console.showLive({"a", "b"});  // unchanged: not drawn again
    console.showLive({"c", "d"});
    // The line takes the place of the rows: they are cleared, the line is written, and "c" and "d"
    // are drawn again beneath it, though showLive was not called.
    console.printLine("#1 ok");
    // One row fewer than before: the cursor still goes up by the old height of two, and the
    // leftover "d" has to be cleared.
    console.showLive({"e"});
    console.endLive();
    // After endLive the cursor is not moved up any more, so the last row, "e", stays on the screen
    // above this line.
    console.printLine("done");
    EXPECT_EQ(written(),
              "a\x1b[K\nb\x1b[K\n"
              "\x1b[2A\rc\x1b[K\nd\x1b[K\n"
              "\x1b[2A\r\x1b[J#1 ok\nc\nd\n"
              "\x1b[2A\re\x1b[K\n\x1b[J"
              "done\n");
}

TEST(LiveView, WithoutATerminalNothingButPlainLines) {
    Console console{[](std::string_view text) { return std::string(text); }, false};
    EXPECT_FALSE(console.liveViewAllowed());
    testing::internal::CaptureStdout();
    console.showLive({"a", "b"});
    console.printLine("#1 ok");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#1 ok\n");
}

struct ChoiceCase {
    StationArguments arguments;
    std::vector<std::int32_t> ports;  // when accepted
    Pace pace = Pace::window;
    std::string problem;  // in English; empty: accepted
};

StationArguments given(std::vector<std::string> ports, std::string range = "",
                       std::string pace = "window") {
    StationArguments arguments;
    arguments.ports = std::move(ports);
    arguments.range = std::move(range);
    arguments.pace = std::move(pace);
    return arguments;
}

ChoiceCase accepted(StationArguments arguments, std::vector<std::int32_t> ports,
                    Pace pace = Pace::window) {
    return {std::move(arguments), std::move(ports), pace, ""};
}

// The empty port list and the pace only fill the fields; a refused case is compared by its problem
// text alone.
ChoiceCase refused(StationArguments arguments, std::string problem) {
    return {std::move(arguments), {}, Pace::window, std::move(problem)};
}

class StationChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(StationChoiceTest, PortsByNumberEachOnceAndAPace) {
    const ChoiceCase& expected = GetParam();
    const StationChoice choice = stationChoiceOf(expected.arguments);
    // Each branch asserts first whether there is a problem, which ends the case before an empty
    // optional is read.
    if (expected.problem.empty()) {
        ASSERT_FALSE(choice.problem) << choice.problem->english;
        EXPECT_EQ(choice.ports, expected.ports);
        EXPECT_EQ(choice.pace, expected.pace);
    } else {
        ASSERT_TRUE(choice.problem);
        EXPECT_EQ(choice.problem->english, expected.problem);
    }
}

// Follows the argument quoted as it was typed. It is a std::string so that a literal can be joined
// to it with +.
const std::string notARange =
    " is not a range of ports; write COM100-COM107 (the lower number first)";

// The range ending at 2147483647 reaches the largest 32-bit port number, where a counter of that
// type stepping past the end would overflow. COM1-COM2147483647 must be refused by its computed
// size, 2147483647 - 1 + 1, as listing its ports first would take gigabytes. COM101 shows that a
// port named singly and again inside the range counts as a duplicate.
INSTANTIATE_TEST_SUITE_P(
    Given, StationChoiceTest,
    testing::Values(
        accepted(given({}), {}),
        accepted(given({"COM100", "101"}, "", "line"), {100, 101}, Pace::line),
        accepted(given({"COM5"}, "COM100-COM102"), {5, 100, 101, 102}),
        accepted(given({}, "COM2147483646-COM2147483647"), {2147483646, 2147483647}),
        refused(given({}, "COM7-COM5"), "\"COM7-COM5\"" + notARange),
        refused(given({}, "COM5"), "\"COM5\"" + notARange),
        refused(given({"COM101"}, "COM100-COM103"), "COM101 is named more than once"),
        refused(given({}, "COM1-COM2147483647"),
                "a station serves at most 256 ports, not 2147483647"),
        refused(given({"COM0"}), "\"COM0\" is not a port; write COM5, com5 or 5"),
        refused(given({}, "", "fast"),
                "\"fast\" is not a pace; the paces are window (the window's, the default) and "
                "line")));

}  // namespace
}  // namespace dm::cli
