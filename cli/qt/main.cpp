// dualmaster-cli on Linux: the window's logic over Qt Core and Qt SerialPort
// (no GUI library), ports found as the window finds them.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include "cli_app.hpp"
#include "interrupt.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/posix_port_claims.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    catchInterrupt();
    QCoreApplication application(argc, argv);
    dm::QtEventPump pump;
    dm::QtSerialChannel channel;
    dm::PosixPortEnumerator ports;
    dm::SteadyPerformanceCounter counter;
    dm::posix::PosixPortClaims claims(dm::posix::defaultClaimFolder().path);
    const dm::cli::CliPlatform platform{
        pump, channel, ports, counter, claims,
        [&ports](std::int32_t comNumber) { return ports.devicePathOf(comNumber); }};
    dm::cli::Console console([](std::string_view utf8) { return std::string(utf8); },
                             ::isatty(STDERR_FILENO) == 1);
    return dm::cli::runCli(argc, argv, platform, console);
}
