// dualmaster-cli on Linux: the instrument link over Qt Core and Qt SerialPort
// (no GUI library), ports numbered as the window numbers them.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>

#include "cli_app.hpp"
#include "interrupt.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/device_access.hpp"
#include "posix/port_link_folder.hpp"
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
    // An untrusted link folder is not used: no link is followed, and the
    // reason is shown by `ports` and -v.
    const dm::posix::PortLinkFolder links = dm::posix::trustedPortLinkFolder();
    dm::QtEventPump pump;
    dm::QtSerialChannel channel(links.path);
    dm::PosixPortEnumerator ports(links.path);
    dm::SteadyPerformanceCounter counter;
    dm::posix::PosixPortClaims claims(dm::posix::defaultClaimFolder().path);
    const dm::cli::CliPlatform platform{
        pump,
        channel,
        ports,
        counter,
        claims,
        [&ports](std::int32_t comNumber) { return ports.devicePathOf(comNumber); },
        {[](const std::string& device) { return dm::posix::deviceGroupOf(device); }},
        links.problem,
        dm::cli::localeSettingsOfProcess()};
    dm::cli::Console console([](std::string_view utf8) { return std::string(utf8); },
                             ::isatty(STDERR_FILENO) == 1);
    return dm::cli::runCli(argc, argv, platform, console);
}
