// How soon after its last byte a reply is framed on the Qt pump; wall time of
// connect, read and write against the virtual instrument, each beside the
// protocol's floor for that exchange; and the program's processor time while
// it idles and while it waits on a silent line. With --framing, the first
// figure alone; with --quick (the suite's run), one exchange of each.
//
// The floor of each exchange on this pseudo-terminal: protocol_floor.hpp.

#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "in_memory_window.hpp"
#include "link/reply_assembler.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/posix_port_claims.hpp"
#include "protocol_floor.hpp"
#include "pseudo_terminal.hpp"
#include "support/performance_counter.hpp"
#include "virtual_instrument.hpp"
#include "window/main_window.hpp"

namespace dm::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The texts on the line, as the instrument and the program send them.
const std::string settingReply = "+++@@@AAA=setting ok\r\n";
const std::string versionReply = "V1.00\r\n";
// Serves the floors twice, as the answer to "?" and, through writeCommand, as the bytes a write
// sends. It has to match the values the instrument starts with, or the floors are worked out for
// the wrong lengths.
const std::string parameterReply =
    "+++@@@AAA=9600,none,19200,even,38400,odd,115200,none,1000,200\r\n";
const std::string writeAcknowledgement = "+++@@@AAA=ok\r\n";
const std::string writeCommand = parameterReply;  // the window sends back what it shows

// Counts the processor time of all threads of this process, so a thread that waits busily shows up
// even while the calling one sleeps. Time used by other processes is not in it.
double processCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// wall[i] and cpu[i] belong to the same click.
struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        // For an even count this is the upper of the two middle samples: the sixth smallest of ten
        // reads, the third of five connects. An empty list is not allowed.
        return values[values.size() / 2];
    }
};

class Bench {
public:
    Bench()
        : normal_(linkFolder_, {"--setting-window", "0"}, 900),
          silent_(linkFolder_, {"--fault", "silent"}, 901) {
        logic_ = std::make_unique<MainWindowLogic>(Platform{
            .window = window_,
            .ports = ports_,
            .link = {.channel = channel_, .pump = pump_, .counter = counter_, .claims = claims_}});
        window_.setEventHandler([this](WindowEvent event, std::optional<Control> control) {
            logic_->handle(event, control);
        });
        window_.create();
    }
    ~Bench() { window_.destroy(); }

    bool ready() const { return normal_.ready() && silent_.ready(); }

    void choosePort(std::int32_t comNumber) {
        // choose() wants a position in the list, not a COM number, so the number is looked up in
        // the items. If it is not listed, the earlier choice stays.
        const auto& items = window_.state(Control::串口号组合框).items;
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].second == comNumber) {
                window_.choose(Control::串口号组合框, static_cast<std::int32_t>(index));
            }
        }
    }

    // Wall and processor time of one click.
    void time(Control button, Samples& into) {
        // The processor clock is read outside the wall clock's span, so reading it does not
        // lengthen the wall time.
        const auto cpuBefore = processCpuMilliseconds();
        const auto start = Clock::now();
        window_.click(button);
        into.wall.push_back(Milliseconds(Clock::now() - start).count());
        into.cpu.push_back(processCpuMilliseconds() - cpuBefore);
    }

    void click(Control button) { window_.click(button); }
    bool connected() const { return logic_->isConnected(); }
    std::size_t messages() const { return window_.messages().size(); }

    double cpuWhilePumping(std::chrono::milliseconds wait) {
        const auto before = processCpuMilliseconds();
        pump_.pumpFor(wait);
        return processCpuMilliseconds() - before;
    }

private:
    // The order of these members matters. The folder comes first because the paths, instruments
    // and channel are built from it, and the logic comes last so that it is destroyed before the
    // parts it works on.
    testing_support::TemporaryFolder folder_;
    std::filesystem::path linkFolder_ = folder_.path() / "ports";
    VirtualInstrument normal_;
    VirtualInstrument silent_;
    testkit::InMemoryWindow window_;
    QtEventPump pump_;
    QtSerialChannel channel_{linkFolder_};
    PosixPortEnumerator ports_{linkFolder_};
    SteadyPerformanceCounter counter_;
    posix::PosixPortClaims claims_{posix::defaultClaimFolder().path};
    std::unique_ptr<MainWindowLogic> logic_;
};

void printRow(const char* name, const Samples& samples, const bench::ProtocolFloor& floor) {
    // The ratio below divides by the lower floor, so 1.000 means as fast as the protocol allows
    // here. The commands' wire time is printed apart and is in neither figure.
    const double median = Samples::median(samples.wall);
    std::printf("%-8s %8.1f %8.1f %8.1f   %7.1f..%-7.1f %6.3f   %+6.1f   %7.1f\n", name, median,
                *std::min_element(samples.wall.begin(), samples.wall.end()),
                *std::max_element(samples.wall.begin(), samples.wall.end()), floor.low, floor.high,
                median / floor.low, floor.commands, Samples::median(samples.cpu));
}

// Where the framing figure's replies go: the moment each is published.
class TimedSink final : public ReplySink {
public:
    bool accepting() const override { return true; }
    void show(const Text& /*reply*/) override { shownAt = Clock::now(); }
    Clock::time_point shownAt;
};

// How long after its last byte a reply is published on the Qt pump, the
// silence timer's own latency included (the line left out): replies of a few
// deliveries 1 ms apart, as a 9600 bit/s line hands them over, each framed
// when 76 to 80 ms have passed since its last byte.
std::vector<double> framingDelays(int replies) {
    QtEventPump pump;
    const SteadyPerformanceCounter counter;
    TimedSink sink;
    ReplyAssembler assembler(sink, pump, counter);
    const std::string chunk = "+++@@@AAA=";
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has them
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    std::vector<double> delays;
    for (int reply = 0; reply < replies; ++reply) {
        Clock::time_point lastByte;
        for (int delivery = 0; delivery < 1 + reply % 7; ++delivery) {
            pump.pumpFor(std::chrono::milliseconds(1));
            lastByte = Clock::now();
            assembler.onBytesReceived(bytes);
        }
        pump.pumpFor(std::chrono::seconds(2), [&] { return assembler.replyArrived(); });
        delays.push_back(Milliseconds(sink.shownAt - lastByte).count());
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

void printFraming(int replies) {
    const std::vector<double> delays = framingDelays(replies);
    const auto at = [&delays](double quantile) {
        return delays[static_cast<std::size_t>(quantile * static_cast<double>(delays.size() - 1))];
    };
    std::printf("\nreply framed after its last byte, Qt pump, %zu replies (ms):\n", delays.size());
    std::printf("  min %.2f  median %.2f  p99 %.2f  max %.2f\n", delays.front(), at(0.5), at(0.99),
                delays.back());
}

int run(bool framingOnly, bool quick) {
    printFraming(quick ? 20 : 200);
    if (framingOnly) {
        return 0;
    }
    Bench bench;
    if (!bench.ready()) {
        std::fprintf(stderr, "e2e_bench: the virtual instrument did not start\n");
        return 1;
    }
    // --quick, the suite's run: one of each, so that the figures still come.
    const int connects = quick ? 1 : 5;
    const int operations = quick ? 1 : 10;
    Samples connect;
    Samples read;
    Samples write;
    bench.choosePort(900);
    for (int i = 0; i < connects; ++i) {
        bench.time(Control::连接按钮, connect);
        bench.click(Control::连接按钮);  // disconnect, not timed
    }
    bench.click(Control::连接按钮);
    for (int i = 0; i < operations; ++i) {
        bench.time(Control::读取按钮, read);
        bench.time(Control::设置按钮, write);
    }
    const bool allWorked = bench.connected() && bench.messages() == 0;

    const std::chrono::seconds idle(quick ? 1 : 10);
    const double idleCpu = bench.cpuWhilePumping(idle);

    Samples silentConnect;
    if (!quick) {
        bench.click(Control::连接按钮);  // disconnect
        bench.choosePort(901);
        bench.time(Control::连接按钮, silentConnect);  // fails after 100 polls
    }

    std::printf("End to end against the virtual instrument (9600 bit/s pseudo-terminal)\n");
    std::printf("%s\n", allWorked ? "every exchange succeeded" : "SOME EXCHANGE FAILED");
    std::printf("\n%-8s %8s %8s %8s   %-15s %6s   %6s   %7s\n", "exchange", "median", "min", "max",
                "floor (ms)", "ratio", "+cmd", "cpu");
    // The connect's first open, then one before each of its three commands.
    printRow("connect", connect,
             bench::protocolFloor({{"+++@@@AAA=setting\r\n", settingReply},
                                   {"+++@@@AAA=Ver\r\n", versionReply},
                                   {"+++@@@AAA=?\r\n", parameterReply}},
                                  4));
    printRow("read", read, bench::protocolFloor({{"+++@@@AAA=?\r\n", parameterReply}}, 1));
    printRow("write", write, bench::protocolFloor({{writeCommand, writeAcknowledgement}}, 1));
    std::printf(
        "(ms; %d connects, %d reads, %d writes; ratio = median / lower floor; +cmd = the\n"
        " commands' own wire time on a real line; cpu = median processor time of the\n"
        " whole process per exchange)\n",
        connects, operations, operations);
    std::printf("\nprocessor time, whole process:\n");
    std::printf("  idle %2lld s, connected, port open:        %7.1f ms (%.3f %%)\n",
                static_cast<long long>(idle.count()), idleCpu,
                idleCpu / static_cast<double>(idle.count()) / 10.0);
    if (silentConnect.wall.empty()) {
        return allWorked ? 0 : 1;
    }
    const double silentWall = silentConnect.wall.front();
    std::printf("  connect to a silent instrument, %.0f ms: %7.1f ms (%.3f %%)\n", silentWall,
                silentConnect.cpu.front(), silentConnect.cpu.front() / silentWall * 100);
    return allWorked ? 0 : 1;
}

}  // namespace
}  // namespace dm::e2e

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // --framing: the framing figure alone, for a run beside a load.
    const std::string option = argc > 1 ? argv[1] : "";
    return dm::e2e::run(option == "--framing", option == "--quick");
}
