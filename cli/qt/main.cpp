// dualmaster-cli on Linux: the instrument link over Qt Core and Qt SerialPort
// (no GUI library), ports numbered as the window numbers them.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <QCoreApplication>

#include "cli_app.hpp"
#include "descriptor_budget.hpp"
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

// Ctrl+C only asks: the program ends the exchange under way cleanly, and so
// do a termination, a hang-up of the terminal and a reader of the output that
// went away (a write then fails with EPIPE, which the console reports).
void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        ::sigaction(signal, &action, nullptr);
    }
}

// A standard stream the program was started without (`>&-`) is held by
// /dev/null opened the other way round: every write to standard output then
// fails, as it should, and no port or file the program opens can take the
// stream's number and receive its lines.
void holdClosedStandardStreams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) == -1) {
            const int held = ::open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            if (held >= 0 && held != stream) {
                ::dup2(held, stream);
                ::close(held);
            }
        }
    }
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

std::size_t outputLines() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
        return size.ws_row;
    }
    return 24;
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    // Before Qt opens anything, so that the room counted is what is left.
    const dm::posix::DescriptorRoom room = dm::posix::raiseDescriptorLimit();
    catchInterrupt();
    QCoreApplication application(argc, argv);
    // An untrusted link folder is not used: no link is followed, and the
    // reason is shown by `ports` and -v.
    const dm::posix::PortLinkFolder links = dm::posix::trustedPortLinkFolder();
    dm::QtEventPump pump;
    dm::QtSerialChannel channel(links.folder);
    dm::PosixPortEnumerator ports(links.folder);
    dm::SteadyPerformanceCounter counter;
    dm::posix::PosixPortClaims claims(&dm::posix::defaultClaimFolder);
    dm::cli::QtPortThreads portThreads(links.folder, counter, claims);
    dm::cli::InotifyPortWatch portWatch(links.folder);
    const dm::cli::CliPlatform platform{
        .link = {.channel = channel, .pump = pump, .counter = counter, .claims = claims},
        .ports = ports,
        .devicePathOf = [&ports](std::int32_t comNumber) { return ports.devicePathOf(comNumber); },
        .facts = {[](const std::string& device) { return dm::posix::deviceGroupOf(device); }},
        .linkFolderProblem = links.problem,
        .locale = dm::cli::localeSettingsOfProcess(),
        .portThreads = &portThreads,
        .portWatch = &portWatch,
        .portRoom = dm::cli::portRoomOf(room)};
    dm::cli::Console console([](std::string_view utf8) { return std::string(utf8); },
                             ::isatty(STDERR_FILENO) == 1);
    if (outputTakesTheLiveView()) {
        console.allowLiveView(&outputColumns, &outputLines);
    }
    return dm::cli::runCli(argc, argv, platform, console);
}
