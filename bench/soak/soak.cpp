// Read + write cycles against the virtual instrument through the real Qt
// serial channel and event pump and the window's logic (the in-memory window
// in place of the screen). Every cycle writes new values and checks them in
// the instrument, then scrambles the window, reads and checks them on it.
// Prints the values lost, and the process's memory and threads as it goes.
//
//   soak [--cycles N] [--whole-log]
//     --cycles N    default 1000; a cycle takes about 0.7 s
//     --whole-log   check each write in the instrument's whole log, read anew
//                   every cycle (the end-to-end tests' way), to show what
//                   that costs the measuring process

#include <QCoreApplication>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "process_figures.hpp"
#include "pseudo_terminal.hpp"
#include "support/performance_counter.hpp"
#include "virtual_instrument.hpp"
#include "window/main_window.hpp"

namespace dm::soak {
namespace {

using e2e::VirtualInstrument;

constexpr std::array<Control, 8> selectionBoxes{
    Control::COM1波特率组合框, Control::COM1校验位组合框, Control::COM2波特率组合框,
    Control::COM2校验位组合框, Control::COM3波特率组合框, Control::COM3校验位组合框,
    Control::COM4波特率组合框, Control::COM4校验位组合框};

// The ten parameters as the window shows them: eight selections, two texts.
struct Values {
    std::array<std::int32_t, 8> selections{};
    Text timeout;
    Text pollInterval;
};

// Different from the cycle before in every one of the ten values, so that a
// value that did not make it across is seen.
Values valuesOfCycle(int cycle) {
    Values values;
    for (std::size_t box = 0; box < selectionBoxes.size(); ++box) {
        const bool isBaud = box % 2 == 0;
        const auto entries =
            static_cast<int>(isBaud ? baudVocabulary.size() : parityVocabulary.size());
        values.selections[box] = (cycle + static_cast<int>(box)) % entries;
    }
    values.timeout = std::to_string((cycle * 37 + 1) % 10001);
    values.pollInterval = std::to_string((cycle * 91 + 7) % 10001);
    return values;
}

// As the write command carries them and the instrument logs them.
std::string wireText(const Values& values) {
    std::string text;
    for (std::size_t box = 0; box < selectionBoxes.size(); ++box) {
        const auto index = static_cast<std::size_t>(values.selections[box]);
        text += box % 2 == 0 ? baudVocabulary[index] : parityVocabulary[index];
        text += ',';
    }
    return text + values.timeout + ',' + values.pollInterval;
}

int differingItems(const std::string& expected, const std::string& actual) {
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

// The values of the last write in an instrument's log, which notes every
// write as "values now A,B,..."; empty if there is none.
std::string lastWrittenValuesIn(const std::string& log) {
    constexpr std::string_view marker = "values now ";
    const auto at = log.rfind(marker);
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + marker.size();
    return log.substr(start, log.find('\n', start) - start);
}

// What the instrument has logged since the last look.
class InstrumentLogTail {
public:
    explicit InstrumentLogTail(std::filesystem::path file) : file_(std::move(file)) {}

    std::string added() {
        std::ifstream file(file_);
        file.seekg(offset_);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        offset_ += static_cast<std::streamoff>(text.size());
        return text;
    }

private:
    std::filesystem::path file_;
    std::streamoff offset_ = 0;
};

class Soak {
public:
    // `wholeLog`: check each write in the instrument's whole log, read anew
    // every cycle as the end-to-end tests read it, rather than in what it
    // has added since the last cycle.
    explicit Soak(bool wholeLog)
        : instrument_(linkFolder_, {"--setting-window", "0"}), wholeLog_(wholeLog) {
        logic_ =
            std::make_unique<MainWindowLogic>(Platform{window_, pump_, channel_, ports_, counter_});
        window_.setEventHandler([this](WindowEvent event, std::optional<Control> control) {
            logic_->handle(event, control);
        });
        window_.create();
    }
    ~Soak() { window_.destroy(); }

    bool connect() {
        if (!instrument_.ready()) {
            return false;
        }
        const auto& items = window_.state(Control::串口号组合框).items;
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].second == VirtualInstrument::comNumber) {
                window_.choose(Control::串口号组合框, static_cast<std::int32_t>(index));
            }
        }
        window_.click(Control::连接按钮);
        logTail_.added();  // the handshake
        return logic_->isConnected() && window_.messages().empty();
    }

    // Items the instrument did not receive as the window showed them.
    int write(const Values& values) {
        show(values);
        window_.click(Control::设置按钮);
        const std::string logged = wholeLog_ ? lastWrittenValuesIn(instrument_.log())
                                             : lastWrittenValuesIn(logTail_.added());
        return differingItems(wireText(values), logged);
    }

    // Items the window does not show as the instrument holds them, after a
    // read over other values.
    int readBack(const Values& held, const Values& scrambled) {
        show(scrambled);
        window_.click(Control::读取按钮);
        const Values now = shown();
        int differing = now.timeout != held.timeout ? 1 : 0;
        differing += now.pollInterval != held.pollInterval ? 1 : 0;
        for (std::size_t box = 0; box < selectionBoxes.size(); ++box) {
            differing += now.selections[box] != held.selections[box] ? 1 : 0;
        }
        return differing;
    }

    bool healthy() const { return logic_->isConnected() && window_.messages().empty(); }

private:
    void show(const Values& values) {
        for (std::size_t box = 0; box < selectionBoxes.size(); ++box) {
            window_.choose(selectionBoxes[box], values.selections[box]);
        }
        window_.userEdit(Control::超时时间编辑框, values.timeout);
        window_.userEdit(Control::轮询间隔编辑框, values.pollInterval);
    }

    Values shown() const {
        Values values;
        for (std::size_t box = 0; box < selectionBoxes.size(); ++box) {
            values.selections[box] = window_.state(selectionBoxes[box]).selected;
        }
        values.timeout = window_.state(Control::超时时间编辑框).text;
        values.pollInterval = window_.state(Control::轮询间隔编辑框).text;
        return values;
    }

    testing_support::TemporaryFolder folder_;
    std::filesystem::path linkFolder_ = folder_.path() / "ports";
    VirtualInstrument instrument_;
    bool wholeLog_;
    InstrumentLogTail logTail_{
        linkFolder_.parent_path() /
        ("instrument-com" + std::to_string(VirtualInstrument::comNumber) + ".log")};
    testkit::InMemoryWindow window_;
    QtEventPump pump_;
    QtSerialChannel channel_{linkFolder_};
    PosixPortEnumerator ports_{linkFolder_};
    SteadyPerformanceCounter counter_;
    std::unique_ptr<MainWindowLogic> logic_;
};

void printFigures(const char* moment, int cycle, const ProcessFigures& figures) {
    std::printf("%-7s %7d %10ld %8ld %12zu %12zu\n", moment, cycle, figures.residentKilobytes,
                figures.threads, figures.heapInUseBytes, figures.heapHeldBytes);
    std::fflush(stdout);
}

struct Options {
    int cycles = 1000;
    bool wholeLog = false;
};

std::optional<Options> optionsFrom(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--whole-log") {
            options.wholeLog = true;
        } else if (name == "--cycles" && i + 1 < argc) {
            options.cycles = std::atoi(argv[++i]);
            if (options.cycles <= 0) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int run(const Options& options) {
    const int cycles = options.cycles;
    Soak soak(options.wholeLog);
    if (!soak.connect()) {
        std::fprintf(stderr, "soak: could not connect to the virtual instrument\n");
        return 1;
    }
    std::printf("%-7s %7s %10s %8s %12s %12s\n", "", "cycle", "RSS kB", "threads", "heap used B",
                "heap held B");
    const ProcessFigures start = currentProcessFigures();
    printFigures("start", 0, start);
    const auto startTime = std::chrono::steady_clock::now();
    const int reportEvery = cycles >= 10 ? cycles / 10 : 1;
    long valuesLost = 0;
    int failedCycles = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const Values values = valuesOfCycle(cycle);
        const int lost = soak.write(values) + soak.readBack(values, valuesOfCycle(cycle + 4));
        valuesLost += lost;
        failedCycles += lost > 0 || !soak.healthy() ? 1 : 0;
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

}  // namespace
}  // namespace dm::soak

int main(int argc, char** argv) {
    const auto options = dm::soak::optionsFrom(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: soak [--cycles N] [--whole-log]\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    return dm::soak::run(*options);
}
