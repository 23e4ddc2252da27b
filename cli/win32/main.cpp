// dualmaster-cli.exe: the instrument link on the Win32 pieces of the window's
// front end, as a console program. Port N is \\.\COMN.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "cli_app.hpp"
#include "console_encoding.hpp"
#include "interrupt.hpp"
#include "setupapi_port_enumerator.hpp"
#include "win32_event_pump.hpp"
#include "win32_performance_counter.hpp"
#include "win32_port_claims.hpp"
#include "win32_port_threads.hpp"
#include "win32_port_watch.hpp"
#include "win32_serial_channel.hpp"

namespace {

// Set once the run has ended: a closed console waits for it.
HANDLE runEnded = nullptr;

// Ctrl+C and Ctrl+Break only ask: the program ends the exchange under way
// cleanly. Runs on a thread of its own, which the flag allows. A console
// closed under the program (its SIGHUP) ends the process once this returns:
// the run is given what the system allows (5 s) to end its exchanges and
// give each instrument the working command.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        dm::cli::requestInterrupt();
        return TRUE;
    }
    if (event == CTRL_CLOSE_EVENT) {
        dm::cli::requestInterrupt();
        if (runEnded != nullptr) {
            WaitForSingleObject(runEnded, 4500);
        }
        return TRUE;
    }
    return FALSE;
}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// Standard output is a console that takes ANSI sequences: Windows 10 and
// later once its virtual-terminal mode is on. Windows 7 refuses the mode;
// a file or a pipe is no console.
bool outputTakesTheLiveView() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) &&
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::size_t outputColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return static_cast<std::size_t>(std::max(1, info.srWindow.Right - info.srWindow.Left + 1));
    }
    return 80;
}

std::size_t outputLines() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return static_cast<std::size_t>(std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1));
    }
    return 24;
}

}  // namespace

int main(int argc, char** argv) {
    runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    // The program writes its own line ends; JSON stays byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    dm::win32::Win32EventPump pump;
    dm::win32::Win32SerialChannel channel(pump);
    dm::win32::SetupApiPortEnumerator ports;
    dm::win32::Win32PerformanceCounter counter;
    dm::win32::Win32PortClaims claims(dm::win32::localAppData());
    dm::cli::Win32PortThreads portThreads(counter, claims);
    dm::cli::Win32PortWatch portWatch;
    // No group decides who may open a port, and there is no link folder:
    // a failure's cause is the system's own text.
    const dm::cli::CliPlatform platform{
        .link = {.channel = channel, .pump = pump, .counter = counter, .claims = claims},
        .ports = ports,
        .locale = dm::cli::localeSettingsOfProcess(GetUserDefaultUILanguage()),
        .portThreads = &portThreads,
        .portWatch = &portWatch};
    dm::cli::Console console(&dm::cli::inConsoleCodePage, _isatty(_fileno(stderr)) != 0);
    if (outputTakesTheLiveView()) {
        console.allowLiveView(&outputColumns, &outputLines);
    }
    const int exitCode = dm::cli::runCli(argc, argv, platform, console);
    if (runEnded != nullptr) {
        SetEvent(runEnded);
    }
    return exitCode;
}
