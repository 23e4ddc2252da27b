// dualmaster-cli on Linux: the instrument link over Qt Core and Qt SerialPort
// (no GUI library), ports numbered as the window numbers them.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <QCoreApplication>

#include "cli_app.hpp"
#include "inotify_port_watch.hpp"
#include "interrupt.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/device_access.hpp"
#include "posix/port_link_folder.hpp"
#include "posix/posix_port_claims.hpp"
#include "qt_port_threads.hpp"
#include "support/performance_counter.hpp"

namespace {

extern "C" void onInterrupt(int) { dm::cli::requestInterrupt(); }

// Ctrl+C only asks: the program ends the exchange under way cleanly.
void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Standard output on a terminal that takes ANSI sequences: the live view.
bool outputTakesTheLiveView() {
    const char* terminal = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && terminal != nullptr &&
           std::string_view(terminal) != "dumb";
}

std::size_t outputColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

int main(int argc, char** argv) {
    catchInterrupt();
    QCoreApplication application(argc, argv);
    // An untrusted link folder is not used: no link is followed, and the
    // reason is shown by `ports` and -v.
    const dm::posix::PortLinkFolder links = dm::posix::trustedPortLinkFolder();
    dm::QtEventPump pump;
    dm::QtSerialChannel channel(links.path);
    dm::PosixPortEnumerator ports(links.path);
    dm::SteadyPerformanceCounter counter;
    dm::posix::PosixPortClaims claims(dm::posix::defaultClaimFolder().path);
    dm::cli::QtPortThreads portThreads(links.path, counter, claims);
    dm::cli::InotifyPortWatch portWatch(links.path);
    const dm::cli::CliPlatform platform{
        .link = {.channel = channel, .pump = pump, .counter = counter, .claims = claims},
        .ports = ports,
        .devicePathOf = [&ports](std::int32_t comNumber) { return ports.devicePathOf(comNumber); },
        .facts = {[](const std::string& device) { return dm::posix::deviceGroupOf(device); }},
        .linkFolderProblem = links.problem,
        .locale = dm::cli::localeSettingsOfProcess(),
        .portThreads = &portThreads,
        .portWatch = &portWatch};
    dm::cli::Console console([](std::string_view utf8) { return std::string(utf8); },
                             ::isatty(STDERR_FILENO) == 1);
    if (outputTakesTheLiveView()) {
        console.allowLiveView(&outputColumns);
    }
    return dm::cli::runCli(argc, argv, platform, console);
}
