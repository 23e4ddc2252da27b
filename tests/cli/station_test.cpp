// The production line on several ports at once, each on its own thread with
// its own scripted line and instrument: what one port meets never reaches
// another, the ports that appear are taken by number, the line stops after
// its limit, and every port's lines pass through the one writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "cli_app.hpp"
#include "command_line_run.hpp"
#include "in_memory_port_claims.hpp"
#include "interrupt.hpp"
#include "output/trace.hpp"
#include "station/station.hpp"
#include "station_fakes.hpp"

namespace dm::cli {
namespace {

using testkit::InMemoryPortClaims;

class StationTest : public testing::Test {
public:
    // The request outlives a case, so it is cleared on both sides; one left set would reach the
    // next station.
    StationTest() { interruptRequest() = false; }
    ~StationTest() override {
        interruptRequest() = false;
        std::filesystem::remove(profile);
        std::filesystem::remove(report);
    }

    // What these cases vary; the rest of StationOptions keeps its defaults.
    struct LineRun {
        std::vector<std::int32_t> ports;
        Pace pace = Pace::window;
        std::optional<int> limit;
        std::optional<std::string> report;
    };

    Outcome provision(const LineRun& run) {
        StationOptions options{run.ports, run.pace, run.limit};
        options.records.jsonPath = run.report;
        CliPlatform platform{.link = {.channel = dummyChannel,
                                      .pump = dummyPump,
                                      .counter = counter,
                                      .claims = claims},
                             .ports = ports,
                             .portThreads = &threads,
                             .portWatch = &ports};
        Console console{[](std::string_view text) { return std::string(text); }, false};
        Trace trace(console, Language::chinese, false);
        const CliContext context{platform, console, Language::chinese, trace, interruptRequest()};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Outcome outcome;
        outcome.exitCode = runStation(context, Profile{}, options);
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        return outcome;
    }

    // dualmaster-cli with these words after its name, on the station's pieces.
    Outcome runCommandLine(const std::vector<std::string>& arguments) {
        CliPlatform platform{.link = {.channel = dummyChannel,
                                      .pump = dummyPump,
                                      .counter = counter,
                                      .claims = claims},
                             .ports = ports,
                             .portThreads = &threads,
                             .portWatch = &ports};
        Console console{[](std::string_view text) { return std::string(text); }, false};
        return cli::runCommandLine(arguments, platform, console);
    }
    // What each port's instrument was sent, by port.
    std::map<std::int32_t, std::vector<Text>> sent() const {
        const std::lock_guard held(lock);
        return sentByPort;
    }
    // The instruments' records, without the run's summary record.
    std::vector<nlohmann::json> reportLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream file(report);
        for (std::string line; std::getline(file, line);) {
            nlohmann::json record = nlohmann::json::parse(line);
            if (record["kind"] == "instrument") {
                lines.push_back(std::move(record));
            }
        }
        return lines;
    }

    // Each port's instrument as the case makes it; every command recorded.
    std::function<void(std::int32_t port, ScriptedInstrument&, const Text& command)> onCommand;
    std::function<void(std::int32_t port, ScriptedInstrument&)> arrange;
    // The line itself, on the port's thread, after the instrument saw `command`.
    std::function<void(testkit::FakeSerialChannel&, const Text& command)> onLine;

    mutable std::mutex lock;
    std::map<std::int32_t, std::vector<Text>> sentByPort;
    std::map<std::string, std::vector<Text>> sentByDevice;  // by the device's identity
    // Raised before `onCommand` is called, so a hook that compares it finds its own command
    // counted: with three ports, the last one through reads 3.
    std::atomic<int> workingCommands{0};

    testkit::InMemoryWindow dummyPump;  // the main thread's pieces: a station uses none
    testkit::FakeSerialChannel dummyChannel{dummyPump};
    FakePorts ports{{3, 5, 7}};
    SteadyPerformanceCounter counter;
    InMemoryPortClaims claims;
    InMemoryPortClaims otherProgram = claims.sameRegistry();
    FakePortThreads threads{
        counter, claims,
        [this](ScriptedInstrument& instrument, testkit::FakeSerialChannel& channel) {
            // On the port's own thread; its number is known
            // from its first command on.
            instrument.onCommand = [this, &instrument, &channel](const Text& command) {
                const std::int32_t port = channel.settings.portNumber;
                {
                    const std::lock_guard held(lock);
                    if (sentByPort[port].empty() && arrange) {
                        arrange(port, instrument);
                    }
                    sentByPort[port].push_back(command);
                    const auto device = channel.identity();
                    sentByDevice[device ? device->text() : "?"].push_back(command);
                }
                if (onLine) {
                    onLine(channel, command);
                }
                if (command == command::backToWorking) {
                    ++workingCommands;
                }
                if (onCommand) {
                    onCommand(port, instrument, command);
                }
            };
        }};
    // Named for this case alone: CTest runs the cases side by side, each in a
    // process of its own.
    std::string name = "station-test-" + std::to_string(std::random_device{}());
    std::filesystem::path profile = std::filesystem::temp_directory_path() / (name + ".json");
    std::filesystem::path report = std::filesystem::temp_directory_path() / (name + ".jsonl");
};

TEST_F(StationTest, AFaultOnOnePortLeavesTheOthersAlone) {
    arrange = [](std::int32_t port, ScriptedInstrument& instrument) {
        if (port == 5) {
            instrument.values = "9600,none,2400";  // a reply that is not whole
        }
    };
    onCommand = [this](std::int32_t, ScriptedInstrument&, const Text& command) {
        if (command == command::backToWorking && workingCommands == 3) {
            requestInterrupt();  // every port has had its instrument
        }
    };
    const Outcome outcome = provision({{3, 5, 7}, Pace::window, std::nullopt, report.string()});
    EXPECT_EQ(outcome.exitCode, 3) << outcome.err;
    EXPECT_NE(outcome.out.find("结束：成功配置2台，失败1台"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("  COM3：成功1台，失败0台"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("  COM5：成功0台，失败1台"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("  COM7：成功1台，失败0台"), std::string::npos) << outcome.out;

    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 3u);
    std::map<std::string, std::string> results;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["count"], i + 1) << "numbered in the order written";
        results[lines[i]["port"]] = lines[i]["result"];
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{
                           {"COM3", "ok"}, {"COM5", "failed"}, {"COM7", "ok"}}));
    // The other ports were probed, connected (going on from the probe's
    // answer), written, read back and returned to working mode.
    const std::vector<Text> whole{Text(command::enterSetting),
                                  Text(command::versionQuery),
                                  Text(command::readParameters),
                                  "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n",
                                  Text(command::readParameters),
                                  Text(command::backToWorking)};
    EXPECT_EQ(sent()[3], whole);
    EXPECT_EQ(sent()[7], whole);
}

TEST_F(StationTest, ANamedPortHeldByAnotherProgramEndsAloneWhileTheOthersGoOn) {
    const ClaimResult held = otherProgram.claim(5);
    onCommand = [this](std::int32_t, ScriptedInstrument&, const Text& command) {
        // Two returns are enough, since COM5 never gets as far as a command.
        if (command == command::backToWorking && workingCommands == 2) {
            requestInterrupt();
        }
    };
    const Outcome outcome = provision({{3, 5, 7}, Pace::window, std::nullopt, std::nullopt});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("错误：另一个dualmaster程序（进程4242）正在使用COM5"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.out.find("结束：成功配置2台，失败0台"), std::string::npos) << outcome.out;
    EXPECT_FALSE(sent().contains(5));
}

TEST_F(StationTest, ANamedPortIsHeldWhileTheLineWaitsForTheNextInstrument) {
    arrange = [](std::int32_t, ScriptedInstrument& instrument) {
        instrument.settingCommandsIgnored = 2;
    };
    onCommand = [this](std::int32_t port, ScriptedInstrument&, const Text& command) {
        // Tried at each command on the port's own thread, so a claim let go between two attempts
        // to reach the instrument would show.
        EXPECT_TRUE(otherProgram.claim(port).refused) << command;
        if (command == command::backToWorking) {
            requestInterrupt();  // the line ends after this instrument
        }
    };
    const Outcome outcome = provision({{7}, Pace::window, std::nullopt, std::nullopt});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("成功配置1台，失败0台"), std::string::npos) << outcome.out;
    // The same claim is granted once the station has returned, so the refusals above came from its
    // hold.
    EXPECT_TRUE(otherProgram.claim(7).held);
}

TEST_F(StationTest, WithoutPortsEachPortThatAppearsIsTakenByItsNumber) {
    // The ports present at the start are never taken; COM4 and COM6 appear
    // once the station has looked.
    std::thread plugger([this] {
        // Waits for the station's first look at the list; plugged sooner, COM4 and COM6 would
        // count as present from the start and be passed over.
        while (ports.listings() == 0) {
            std::this_thread::yield();
        }
        ports.plug(6);
        ports.plug(4);
    });
    onCommand = [this](std::int32_t, ScriptedInstrument&, const Text& command) {
        if (command == command::backToWorking && workingCommands == 2) {
            requestInterrupt();
        }
    };
    const Outcome outcome = provision({{}, Pace::window, std::nullopt, report.string()});
    plugger.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::set<std::string> taken;
    for (const auto& line : reportLines()) {
        taken.insert(line["port"].get<std::string>());
    }
    EXPECT_EQ(taken, (std::set<std::string>{"COM4", "COM6"}));
    const auto commands = sent();
    EXPECT_FALSE(commands.contains(3) || commands.contains(5) || commands.contains(7));
}

// Another device takes the port's name after the handshake (the node
// re-pointed, two adapters swapping numbers): the first instrument is
// reported unplugged and gets nothing more, the second is served from its
// own handshake, and nothing of the first's session reaches it.
TEST_F(StationTest, AnInstrumentReplacedBehindItsPortIsUnpluggedAndTheNextIsServedAfresh) {
    std::atomic<bool> swapped{false};
    onLine = [&swapped](testkit::FakeSerialChannel& channel, const Text& command) {
        if (command == command::readParameters && !swapped.exchange(true)) {
            channel.plugIn(DeviceIdentity("second adapter"));
        }
    };
    const Outcome outcome = provision({{3}, Pace::window, 2, report.string()});
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 2u) << outcome.err;
    EXPECT_EQ(lines[0]["failure"], "unplugged") << lines[0];
    EXPECT_EQ(lines[0]["state"], "not_written");
    EXPECT_EQ(lines[1]["result"], "ok") << lines[1];
    std::lock_guard held(lock);
    const std::vector<Text> handshake{Text(command::enterSetting), Text(command::versionQuery),
                                      Text(command::readParameters)};
    // The first device: its handshake (the probe that found it in setting
    // mode is its first stage), and nothing after it.
    EXPECT_EQ(sentByDevice["fake device 1"], handshake);
    const std::vector<Text>& second = sentByDevice["second adapter"];
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(std::vector<Text>(second.begin(), second.begin() + 3), handshake);
    EXPECT_EQ(second.back(), Text(command::backToWorking));
}

TEST_F(StationTest, TheLineStopsAfterItsLimitWritingNoFurtherInstrument) {
    const Outcome outcome = provision({{3, 5, 7}, Pace::line, 2, report.string()});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("成功配置2台，失败0台"), std::string::npos) << outcome.out;
    std::set<std::string> configured;
    for (const auto& line : reportLines()) {
        configured.insert(line["port"].get<std::string>());
    }
    EXPECT_EQ(configured.size(), 2u);
    // An instrument that answered on the third port at the same moment as the
    // second is given back its working mode, nothing written.
    for (const auto& [port, commands] : sent()) {
        if (configured.contains("COM" + std::to_string(port))) {
            continue;
        }
        const std::vector<Text> touched{Text(command::enterSetting), Text(command::backToWorking)};
        const std::vector<Text> probedOnly{Text(command::enterSetting)};
        EXPECT_TRUE(commands == touched || commands == probedOnly || commands.empty()) << port;
    }
}

TEST_F(StationTest, AnIdlePortHoldsBackNoInstrumentFromTheOthers) {
    // COM3 is named but absent throughout; the limit is reached on COM5 alone,
    // one instrument after another, and the line ends by itself.
    ports.unplug(3);
    onCommand = [this](std::int32_t port, ScriptedInstrument&, const Text& command) {
        if (port == 5 && command == command::backToWorking) {
            ports.unplug(5);  // and the next instrument plugged in
            ports.plug(5);
        }
    };
    const Outcome outcome = provision({{3, 5}, Pace::line, 2, report.string()});
    EXPECT_EQ(reportLines().size(), 2u);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("成功配置2台，失败0台"), std::string::npos) << outcome.out;
    EXPECT_FALSE(sent().contains(3));
}

TEST_F(StationTest, CtrlCInTheMiddleOfEveryPortEndsEachWithAWholeLine) {
    std::atomic<int> versionQueries{0};
    onCommand = [&](std::int32_t, ScriptedInstrument&, const Text& command) {
        if (command == command::versionQuery && ++versionQueries == 3) {
            requestInterrupt();
        }
    };
    const Outcome outcome = provision({{3, 5, 7}, Pace::window, std::nullopt, report.string()});
    EXPECT_EQ(outcome.exitCode, 130);
    const auto lines = reportLines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line["result"], "interrupted") << line;
        EXPECT_EQ(line["state"], "not_written") << line;
    }
    for (const auto& [port, commands] : sent()) {
        EXPECT_EQ(commands.back(), command::backToWorking) << port << ": left in working mode";
        EXPECT_EQ(std::count(commands.begin(), commands.end(), Text(command::backToWorking)), 1)
            << port;
    }
}

TEST_F(StationTest, ProvisionTellsABadRangeOrPaceBeforeAnythingIsSent) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the program reads it. The profile itself is good, which leaves the options as the reason for
    // each refusal.
    std::ofstream(profile) << R"({"com1.baud": 1200})";
    // A range written backwards, an unknown pace, COM5 named both alone and inside COM4-COM6, and
    // 100000 ports where a station takes at most 256.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--ports", "COM7-COM5"},
          {"--pace", "fast"},
          {"--port", "COM5", "--ports", "COM4-COM6"},
          {"--ports", "COM1-COM100000"}}) {
        std::vector<std::string> words{"provision", profile.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const Outcome outcome = runCommandLine(words);
        EXPECT_EQ(outcome.exitCode, 1) << arguments.back() << outcome.err;
        EXPECT_NE(outcome.err.find("错误："), std::string::npos) << outcome.err;
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(StationTest, TheLineStopsByItselfAfterItsCountAndQuietShowsTheSummaryAlone) {
    std::ofstream(profile) << R"({"timeout": 300})";
    const Outcome outcome = runCommandLine(
        {"--quiet", "provision", profile.string(), "--port", "COM7", "--count", "1"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Compared whole, so a line for the instrument or for the port would fail it.
    EXPECT_EQ(outcome.out, "结束：成功配置1台，失败0台\n");
    EXPECT_EQ(workingCommands, 1);
}

}  // namespace
}  // namespace dm::cli
