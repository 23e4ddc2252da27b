#include "station/station.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/profile_file.hpp"
#include "station/port_list.hpp"
#include "station/port_threads.hpp"
#include "station/port_watch.hpp"
#include "station/station_port.hpp"

namespace dm::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often the station looks at Ctrl+C and redraws the view when no port
// changed meanwhile: a signal handler can only set a flag.
constexpr std::chrono::milliseconds tick{100};

BilingualText portList(const std::set<std::int32_t>& numbers) {
    std::vector<std::string> names;
    names.reserve(numbers.size());
    for (const std::int32_t number : numbers) {
        names.push_back(portName(number));
    }
    const std::vector<std::string_view> words(names.begin(), names.end());
    return listOf(words);
}

class Station {
public:
    Station(const StationParts& parts, PortThreads& threads) : parts_(parts), threads_(threads) {}
    ~Station() { running_.clear(); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Until Ctrl+C, the limit, or every named port has ended.
    void run(const std::vector<std::int32_t>& named);

private:
    struct Running {
        std::unique_ptr<PortThreads::Thread> thread;  // joined when erased
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void start(std::int32_t comNumber, PortRole role);
    // The named ports, in COM number order, each a device of its own, that
    // the process has descriptors for; the others are refused by name before
    // any port is opened.
    std::vector<std::int32_t> portsToServe(const std::vector<std::int32_t>& named);
    // The named ports without a second name of one device: each later name
    // of a device served by an earlier one is refused, naming both, so that
    // one instrument is never taken twice or counted twice.
    std::vector<std::int32_t> portsOfDistinctDevices(std::vector<std::int32_t> ports);
    // Whether one more port that appeared has room; refused by name if not.
    bool roomForOneMore(std::int32_t comNumber);
    void forgetEnded();
    // Every port present now that the station has not seen since it last
    // went, each on a thread of its own, while instruments are left to take.
    void takeNewPorts();
    void refreshView();

    const StationParts& parts_;
    PortThreads& threads_;
    std::map<std::int32_t, Running> running_;
    // Ports seen and not taken again until they go: by number, with the
    // watch's count of their departures when seen.
    std::map<std::int32_t, std::uint64_t> known_;
    std::uint64_t shownVersion_ = 0;
};

void Station::run(const std::vector<std::int32_t>& named) {
    const CliContext& context = parts_.context;
    PortWatch& watch = parts_.watch;
    const std::set<std::int32_t> ports(named.begin(), named.end());
    watch.watchPorts(ports);
    if (const auto fallback = watch.fallback()) {
        const auto every = fallback->every.count();
        const BilingualText which =
            fallback->everyPort ? fill(message::everyPort) : fill(message::portsWaitedOn);
        context.trace.note(fallback->cause.empty()
                               ? fill(message::portWatchLooksToo, every, which)
                               : fill(message::portWatchFallback,
                                      withControlsEscaped(fallback->cause), every, which));
    }
    if (named.size() != 1) {
        context.trace.namePorts();
    }
    std::uint64_t taken = watch.changes();
    if (named.empty()) {
        const std::set<std::int32_t> present = presentPortNumbers(context.platform);
        for (const std::int32_t number : present) {
            known_[number] = watch.departures(number);
        }
        context.trace.note(fill(message::presentPorts, portList(present)));
    }
    for (const std::int32_t number : portsToServe(named)) {
        start(number, PortRole::named);
    }
    for (;;) {
        const std::uint64_t changes = watch.changes();
        refreshView();
        // A lost record stops the line as Ctrl+C does, but lets each port
        // finish the instrument it has.
        if (context.stop.load() || parts_.log.recordLost()) {
            watch.interrupt();  // every port's wait for the watch ends
            break;
        }
        forgetEnded();
        if (parts_.quota.spent()) {
            watch.interrupt();  // no port waits for an instrument the line will not take
        }
        if (named.empty()) {
            if (changes != taken) {
                taken = changes;
                takeNewPorts();
            }
            if (parts_.quota.spent() && running_.empty()) {
                break;
            }
        } else if (running_.empty()) {
            break;
        }
        watch.awaitChange(changes, Clock::now() + tick);
    }
    running_.clear();  // each port ends its exchange at its next wait
    refreshView();
    context.console.endLive();
}

void Station::start(std::int32_t comNumber, PortRole role) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const StationParts& parts = parts_;
    std::unique_ptr<PortThreads::Thread> thread =
        threads_.start([&parts, comNumber, role, ended](const PortPlatform& platform) {
            servePort(parts, platform, comNumber, role);
            ended->store(true);
        });
    if (!thread) {
        const std::string reason =
            fill(parts_.context.language, message::threadNotStarted, portName(comNumber));
        parts_.context.console.errorLine(fill(parts_.context.language, message::errorLine, reason));
        parts_.board.set(comNumber, PortState::failed, reason);
        return;
    }
    running_.insert_or_assign(comNumber, Running{std::move(thread), std::move(ended)});
}

std::vector<std::int32_t> Station::portsToServe(const std::vector<std::int32_t>& named) {
    const std::set<std::int32_t> ordered(named.begin(), named.end());
    std::vector<std::int32_t> served(ordered.begin(), ordered.end());
    for (const std::int32_t number : served) {
        parts_.board.add(number);
    }
    const auto& room = parts_.context.platform.portRoom;
    served = portsOfDistinctDevices(std::move(served));
    if (!room || served.size() <= room->ports) {
        return served;
    }
    const std::vector<std::int32_t> refused(
        served.begin() + static_cast<std::ptrdiff_t>(room->ports), served.end());
    served.resize(room->ports);
    const std::set<std::int32_t> refusedSet(refused.begin(), refused.end());
    parts_.log.portsNotServed(refused,
                              fill(message::portsBeyondRoom, portList(refusedSet), room->fileLimit,
                                   room->ports, fill(message::raiseTheLimit)),
                              fill(message::noRoomForPort, room->fileLimit));
    return served;
}

std::vector<std::int32_t> Station::portsOfDistinctDevices(std::vector<std::int32_t> ports) {
    const auto& devicePathOf = parts_.context.platform.devicePathOf;
    if (!devicePathOf) {
        return ports;
    }
    std::map<std::string, std::int32_t> firstOfDevice;
    std::vector<std::int32_t> distinct;
    for (const std::int32_t number : ports) {
        const std::optional<std::string> device = devicePathOf(number);
        const auto [first, isFirst] =
            device ? firstOfDevice.emplace(*device, number) : std::pair{firstOfDevice.end(), true};
        if (isFirst) {
            distinct.push_back(number);
            continue;
        }
        const BilingualText reason = fill(message::sameDevice, portName(number),
                                          portName(first->second), withControlsEscaped(*device));
        parts_.log.portsNotServed({number}, reason, reason);
    }
    return distinct;
}

bool Station::roomForOneMore(std::int32_t comNumber) {
    const auto& room = parts_.context.platform.portRoom;
    if (!room || running_.size() < room->ports) {
        return true;
    }
    parts_.log.portsNotServed({comNumber},
                              fill(message::portBeyondRoom, portName(comNumber), room->ports),
                              fill(message::noRoomForPort, room->fileLimit));
    return false;
}

void Station::forgetEnded() {
    std::erase_if(running_, [](const auto& port) { return port.second.ended->load(); });
}

void Station::takeNewPorts() {
    PortWatch& watch = parts_.watch;
    const std::set<std::int32_t> present = presentPortNumbers(parts_.context.platform);
    std::erase_if(known_, [&](const auto& port) {
        const auto [number, departures] = port;
        return !running_.contains(number) &&
               (!present.contains(number) || watch.departures(number) != departures);
    });
    for (const std::int32_t number : present) {
        if (known_.contains(number) || running_.contains(number) || parts_.quota.spent()) {
            continue;
        }
        known_[number] = watch.departures(number);
        parts_.board.add(number);
        if (roomForOneMore(number)) {
            start(number, PortRole::appeared);
        }
    }
}

void Station::refreshView() {
    Console& console = parts_.context.console;
    if (!console.liveViewAllowed()) {
        return;
    }
    const std::uint64_t version = parts_.board.version();
    if (version == shownVersion_) {
        return;
    }
    shownVersion_ = version;
    console.showLive(boardTable(parts_.board.rows(), parts_.context.language, console.liveColumns(),
                                console.liveLines()));
}

}  // namespace

int runStation(const CliContext& context, const Profile& profile, const StationOptions& options) {
    Console& console = context.console;
    if (context.platform.portThreads == nullptr || context.platform.portWatch == nullptr) {
        console.errorLine(
            fill(context.language, message::errorLine, fill(message::stationUnavailable)));
        return toInt(ExitCode::badUsage);
    }
    RecorderOpen recorder = openRecorder(context, options.records);
    if (recorder.problem) {
        console.errorLine(fill(context.language, message::errorLine, *recorder.problem));
        return toInt(ExitCode::badUsage);
    }
    StationBoard board;
    InstrumentQuota quota(options.limit);
    StationLog log(context, board, recorder.recorder.get());
    const StationParts parts{
        context,      profile,
        options.pace, *context.platform.portWatch,
        board,        log,
        quota,        options.checkVersion ? VersionCheck::profiles : VersionCheck::none};
    {
        Station station(parts, *context.platform.portThreads);
        station.run(options.ports);
    }
    log.printSummary();
    return log.exitCode();
}

}  // namespace dm::cli
