/*
 * Runs the write-and-read cycles and counts what got lost on the way. Each cycle derives its
 * values from its number alone, writes them through the window and compares them with the
 * instrument's log as wire text. It then covers them with another cycle's values, reads, and
 * compares the window with the first set. The log is reached through a callback, so the same loop
 * serves a tail of the log or the whole of it.
 */
#include "soak_cycles.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "link/command_protocol.hpp"
#include "process_figures.hpp"

namespace dm::soak {
namespace {

// Different from the cycle before in every one of the ten values, so that a
// value that did not make it across is seen.
Values valuesOfCycle(int cycle) {
    Values values;
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        const auto entries = static_cast<int>(parameterTable[box].vocabulary.size());
        // The box number shifts the choice, so boxes with equally long vocabularies differ within
        // a cycle: with five entries, cycle 7 gives box 0 entry 2 and box 2 entry 4.
        values.selections[box] = (cycle + static_cast<int>(box)) % entries;
    }
    const auto numbers = numberLimits.maximum + 1;
    // The remainder keeps both numbers within 0 to the maximum. Before it is taken, cycle 1 gives
    // 38 and 98, cycle 2 gives 75 and 189.
    values.timeout = std::to_string((cycle * 37 + 1) % numbers);
    values.pollInterval = std::to_string((cycle * 91 + 7) % numbers);
    return values;
}

// As the write command carries them and the instrument logs them.
std::string wireText(const Values& values) {
    std::string text;
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        const auto index = static_cast<std::size_t>(values.selections[box]);
        text += parameterTable[box].vocabulary[index];
        text += ',';
    }
    return text + values.timeout + ',' + values.pollInterval;
}

// Compares ten items by position. An item missing from one side reads as empty, so an empty actual
// text counts every nonempty expected item as lost, and "57600,none" against "57600,odd" counts
// one.
int differingWireItems(const std::string& expected, const std::string& actual) {
    std::istringstream left(expected);
    std::istringstream right(actual);
    int differing = 0;
    for (int item = 0; item < 10; ++item) {
        std::string a;
        std::string b;
        std::getline(left, a, ',');
        std::getline(right, b, ',');
        differing += a != b ? 1 : 0;
    }
    return differing;
}

int differingItems(const Values& expected, const Values& actual) {
    int differing = actual.timeout != expected.timeout ? 1 : 0;
    differing += actual.pollInterval != expected.pollInterval ? 1 : 0;
    for (std::size_t box = 0; box < comboFieldCount; ++box) {
        differing += actual.selections[box] != expected.selections[box] ? 1 : 0;
    }
    return differing;
}

void printFigures(const char* moment, int cycle, const ProcessFigures& figures) {
    std::printf("%-7s %7d %10ld %8ld %12zu %12zu\n", moment, cycle, figures.residentKilobytes,
                figures.threads, figures.heapInUseBytes, figures.heapHeldBytes);
    // Shows each row at once even when the output goes to a pipe or a file, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);
}

}  // namespace

// Needs a positive `cycles`, since the averages at the end divide by it. The window must already
// be connected.
int runCycles(SoakWindow& window, const WrittenValues& writtenValues, int cycles) {
    std::printf("%-7s %7s %10s %8s %12s %12s\n", "", "cycle", "RSS kB", "threads", "heap used B",
                "heap held B");
    const ProcessFigures start = currentProcessFigures();
    printFigures("start", 0, start);
    const auto startTime = std::chrono::steady_clock::now();
    // About ten rows for a long run: 1000 cycles report every 100. Below ten cycles the division
    // would give 0, and the remainder in the loop would divide by zero, so every cycle reports
    // instead.
    const int reportEvery = cycles >= 10 ? cycles / 10 : 1;
    long valuesLost = 0;
    int failedCycles = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const Values values = valuesOfCycle(cycle);
        window.show(values);
        window.click(Control::设置按钮);
        // Asked once a cycle, after the write: a log tail hands out its text only once, so a
        // second call could come back empty and count as lost values. If a write left no trace,
        // the tail yields nothing, while the whole log yields an earlier write, which the changing
        // values expose.
        int lost = differingWireItems(wireText(values), writtenValues());
        // Read over other values: every one of them differs from the instrument's.
        window.show(valuesOfCycle(cycle + 4));
        window.click(Control::读取按钮);
        lost += differingItems(values, window.shown());
        valuesLost += lost;
        failedCycles += lost > 0 || !window.healthy() ? 1 : 0;
        // The last cycle is left to the "end" row.
        if (cycle % reportEvery == 0 && cycle != cycles) {
            printFigures("", cycle, currentProcessFigures());
        }
    }
    const ProcessFigures end = currentProcessFigures();
    printFigures("end", cycles, end);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startTime;
    std::printf("\ncycles %d in %.0f s (%.0f ms a cycle), values lost %ld, failed cycles %d\n",
                cycles, elapsed.count(), elapsed.count() * 1000 / cycles, valuesLost, failedCycles);
    std::printf("RSS %ld -> %ld kB (%+.2f kB a cycle), threads %ld -> %ld\n",
                start.residentKilobytes, end.residentKilobytes,
                static_cast<double>(end.residentKilobytes - start.residentKilobytes) / cycles,
                start.threads, end.threads);
    return valuesLost == 0 && failedCycles == 0 ? 0 : 1;
}

std::string lastWrittenValuesIn(const std::string& log) {
    constexpr std::string_view marker = "values now ";
    const auto at = log.rfind(marker);
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + marker.size();
    // Without a closing newline find() gives npos, and the huge count that results makes substr()
    // take the rest of the log.
    return log.substr(start, log.find('\n', start) - start);
}

// Opens the file anew on each call and reads from the offset to the end. The offset grows by the
// bytes read, so no text is returned twice; if the file can't be opened the result is empty and
// the offset stays.
std::string InstrumentLogTail::added() {
    std::ifstream file(file_);
    file.seekg(offset_);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    offset_ += static_cast<std::streamoff>(text.size());
    return text;
}

}  // namespace dm::soak
