// dualmaster-instrument: the device side of the setup protocol on a
// pseudo-terminal, for trying and testing the setup tool without hardware.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buildinfo/build_info.hpp"
#include "instrument_options.hpp"
#include "instrument_protocol.hpp"
#include "paced_output.hpp"
#include "port_link.hpp"
#include "posix/port_link_folder.hpp"

namespace dm::instrument {
namespace {

using Clock = std::chrono::steady_clock;

// The handler writes to [1] and serve polls [0], which turns a signal into an ordinary event of
// the loop.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    // The signal may land between a failed call and the reading of its errno, so the write must
    // not leave its own value there.
    const int saved = errno;
    [[maybe_unused]] auto written = ::write(signalPipe[1], "s", 1);
    errno = saved;
}

bool installStopSignals() {
    // Non-blocking, so a handler facing a full pipe returns at once; the bytes already in it wake
    // the loop anyway. The pipe must exist before the handlers that write to it.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Switches off echo, line editing and the translation of line ends, which would alter the
// protocol's bytes. A descriptor whose settings cannot be read is left as it is.
void makeRaw(int descriptor) {
    termios settings{};
    if (::tcgetattr(descriptor, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B9600);
        ::tcsetattr(descriptor, TCSANOW, &settings);
    }
}

// The pseudo-terminal: the instrument speaks on the master. It also keeps the
// slave open itself, so that the PC side closing and reopening its port (it
// does so before every command) is no hang-up for the master, and so that
// the slave stays raw (no echo of the replies) between the PC's opens.
class PseudoTerminal {
public:
    // Opens both ends; a failure part of the way leaves the descriptors to the destructor. The
    // slave is opened only after grantpt and unlockpt, which make it accessible, and O_NOCTTY
    // keeps the terminal from becoming this process's controlling one.
    bool open(std::string& error) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        slavePath_ = ::ptsname(master_);
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            error = "cannot open " + slavePath_ + ": " + std::strerror(errno);
            return false;
        }
        makeRaw(slave_);
        makeRaw(master_);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~PseudoTerminal() { hangUp(); }

    // The other end sees its line go away. Bytes still queued for the PC
    // would vanish with the line, so the PC first gets the chance to read
    // what was sent before the hang-up (a real line delivers it too).
    void hangUp() {
        // After the first hangUp slave_ is -1 and this wait ends at once, so the destructor may
        // call it again.
        waitUntilReadByPeer(std::chrono::milliseconds(500));
        for (int* descriptor : {&master_, &slave_}) {
            if (*descriptor >= 0) {
                ::close(*descriptor);
                *descriptor = -1;
            }
        }
    }
    int master() const { return master_; }

    // The kernel moves written bytes to the slave's queue from a work queue
    // of its own, so an empty queue counts only once it has stayed empty.
    void waitUntilReadByPeer(std::chrono::milliseconds limit) const {
        const auto until = Clock::now() + limit;
        int emptyReadings = 0;
        // Five empty readings in a row, 10 ms apart, take about 50 ms. Queued bytes start the
        // count again, and the limit ends the wait when nobody reads.
        while (slave_ >= 0 && emptyReadings < 5 && Clock::now() < until) {
            int queued = 0;
            if (::ioctl(slave_, FIONREAD, &queued) != 0) {
                return;
            }
            emptyReadings = queued > 0 ? 0 : emptyReadings + 1;
            ::usleep(10000);
        }
    }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Stamps each line with the seconds since start_, which run sets to the power-up moment, so stamps
// compare directly with the setting window. Writes to stderr, leaving stdout to the start-up
// lines.
class Log {
public:
    explicit Log(Clock::time_point start) : start_(start) {}
    void line(const std::string& text) const {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        std::fprintf(stderr, "[%9.3f] %s\n", seconds, text.c_str());
        std::fflush(stderr);
    }

private:
    Clock::time_point start_;
};

std::string replyText(const std::vector<Action>& reply) {
    std::string text;
    for (const Action& step : reply) {
        if (step.kind == Action::Kind::send) {
            text += step.bytes;
        } else if (step.kind == Action::Kind::pause) {
            text += "<pause " + std::to_string(step.pause.count()) + " ms>";
        } else {
            text += "<hang-up>";
        }
    }
    return text;
}

// Runs until a stop signal or a hang-up.
void serve(PseudoTerminal& terminal, const Options& options, Clock::time_point powerUp,
           const Log& log) {
    InstrumentProtocol protocol(options.protocol);
    PacedOutput output(byteTime(options.baudRate), [&terminal](std::string_view bytes) {
        const ssize_t written = ::write(terminal.master(), bytes.data(), bytes.size());
        // A failed write counts as nothing taken; PacedOutput then tries the rest again a byte
        // time later.
        return written > 0 ? static_cast<std::size_t>(written) : std::size_t{0};
    });
    // The moment the setting window closes is logged, so that whoever drives
    // the instrument can wait for it as for any other event.
    std::optional<Clock::time_point> settingWindowEnd;
    if (options.protocol.settingWindow.count() > 0) {
        settingWindowEnd = powerUp + options.protocol.settingWindow;
    }
    for (;;) {
        pollfd watched[2] = {{terminal.master(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        timespec timeout{};
        auto due = output.nextDue();
        // Sleep until the earlier of the next output step and the window's end; with neither,
        // ppoll waits without limit.
        if (settingWindowEnd && (!due || *settingWindowEnd < *due)) {
            due = settingWindowEnd;
        }
        if (due) {
            // A step already overdue gives zero, as ppoll refuses a negative time. A wait of 1.5 s
            // becomes 1 s and 500000000 ns.
            const auto wait = std::max(Clock::duration::zero(), *due - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait);
            timeout = {static_cast<time_t>(nanoseconds.count() / 1'000'000'000),
                       static_cast<long>(nanoseconds.count() % 1'000'000'000)};
        }
        // EINTR is no failure: a stop signal's handler has written to the pipe, which the loop
        // then sees.
        if (::ppoll(watched, 2, due ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            log.line(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (watched[1].revents != 0) {
            log.line("stop signal");
            return;
        }
        if (settingWindowEnd && Clock::now() >= *settingWindowEnd) {
            log.line("setting window over");
            // Clearing it logs the event once; a past time left here would make every ppoll return
            // at once.
            settingWindowEnd.reset();
        }
        if (watched[0].revents & POLLIN) {
            char buffer[512];
            const auto count = ::read(terminal.master(), buffer, sizeof buffer);
            if (count <= 0 && errno != EAGAIN && errno != EINTR) {
                log.line(std::string("line lost: ") + std::strerror(errno));
                return;
            }
            // One time serves for the whole read: all its commands are judged against the window,
            // and their replies queued, as of this moment.
            const auto now = Clock::now();
            const auto sincePowerUp =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - powerUp);
            // A read that found nothing gives -1, turned into an empty view here, so no exchange
            // follows.
            for (const Exchange& exchange :
                 protocol.receive({buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0))},
                                  sincePowerUp)) {
                log.line("received \"" + escaped(exchange.command) + "\": " + exchange.note);
                if (!exchange.reply.empty()) {
                    log.line("replying \"" + escaped(replyText(exchange.reply)) + "\"");
                    output.enqueue(exchange.reply, now);
                }
            }
        } else if (watched[0].revents & (POLLHUP | POLLERR)) {
            // Reached only when no input is waiting, so bytes sent before the line went are
            // handled first.
            log.line("line lost");
            return;
        }
        // Runs after input as well as after a timeout, so a reply just queued to an idle output
        // starts its line time now.
        if (!output.advance(Clock::now())) {
            log.line("hanging up");
            terminal.hangUp();
            return;
        }
    }
}

// Gives the exit status: 2 for bad arguments, 1 when the set-up fails, 0 after help, version or a
// finished session. What needs no terminal is settled first.
int run(const std::vector<std::string>& arguments) {
    const posix::PortLinkFolder defaultFolder = posix::trustedPortLinkFolder();
    const ParsedOptions parsed = parseOptions(arguments, defaultFolder.path);
    if (!parsed.options) {
        std::cerr << "dualmaster-instrument: " << parsed.error << "\nTry --help.\n";
        return 2;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::cout << usage(defaultFolder.path ? defaultFolder.path->string()
                                              : "none: " + defaultFolder.problem);
        return 0;
    }
    if (options.version) {
        std::cout << "dualmaster-instrument " << buildinfo::versionLine() << "\n";
        return 0;
    }
    if (options.link && !options.linkFolder) {
        std::cerr << "dualmaster-instrument: no port link folder: " << defaultFolder.problem
                  << "\nGive --link-dir DIR or --no-link.\n";
        return 1;
    }
    // Comes before the terminal and the link exist, so that a stop signal during set-up waits in
    // the pipe and serve still returns to the clean-up below.
    if (!installStopSignals()) {
        std::cerr << "dualmaster-instrument: cannot watch for signals\n";
        return 1;
    }
    // Starts the setting window, so time spent opening the terminal counts towards it.
    const auto powerUp = Clock::now();
    const Log log(powerUp);
    PseudoTerminal terminal;
    std::string error;
    if (!terminal.open(error)) {
        std::cerr << "dualmaster-instrument: " << error << "\n";
        return 1;
    }
    std::optional<PortLink> link =
        options.link
            ? PortLink::create(*options.linkFolder, terminal.slavePath(), options.comNumber, error)
            : std::nullopt;
    if (options.link && !link) {
        std::cerr << "dualmaster-instrument: " << error << "\n";
        return 1;
    }
    std::cout << "pty: " << terminal.slavePath() << "\n";
    if (link) {
        std::cout << "link: " << link->path().string() << " (COM" << link->comNumber() << ")\n";
    }
    // Printed once the port can be opened, and flushed by endl so that a program waiting on a pipe
    // sees it at once.
    std::cout << "ready" << std::endl;
    log.line("powered up; setting window " +
             (options.protocol.settingWindow.count() == 0
                  ? std::string("always open")
                  : std::to_string(options.protocol.settingWindow.count()) + " ms"));
    serve(terminal, options, powerUp, log);
    if (link) {
        // Done before "stopped" is logged, instead of being left to the destructor after it.
        link->remove();
    }
    log.line("stopped");
    return 0;
}

}  // namespace
}  // namespace dm::instrument

int main(int argc, char** argv) { return dm::instrument::run({argv + 1, argv + argc}); }
