// Ports that come and go while the CLI works, as on a PC with a USB adapter
// plugged in elsewhere and several stations: a port below the one named
// appears and disappears every few milliseconds, and another instrument sits
// on a port beside it. Every command must reach the port named, and only it.
#include <atomic>
#include <sstream>
#include <thread>

#include "cli_run.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A link `com<number>` in the link folder, made and removed again and again
// by a thread of its own until destroyed.
// The 2 ms between flips is the disturbance's own cadence (a port coming and
// going about 250 times a second), not a wait for anything.
class FlappingPort {
public:
    FlappingPort(const std::filesystem::path& linkFolder, std::int32_t number,
                 const std::filesystem::path& device)
        : link_(linkFolder / ("com" + std::to_string(number))) {
        flipper_ = std::thread([this, device] {
            while (!stop_.load()) {
                std::error_code ignored;
                std::filesystem::create_symlink(device, link_, ignored);
                std::this_thread::sleep_for(2ms);
                std::filesystem::remove(link_, ignored);
                std::this_thread::sleep_for(2ms);
                ++flips_;
            }
        });
    }
    ~FlappingPort() {
        stop_ = true;
        flipper_.join();
    }
    FlappingPort(const FlappingPort&) = delete;
    FlappingPort& operator=(const FlappingPort&) = delete;

    int flips() const { return flips_.load(); }

private:
    std::filesystem::path link_;
    std::atomic<bool> stop_{false};
    std::atomic<int> flips_{0};
    std::thread flipper_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class CliPortRaceTest : public CliTest {
protected:
    static constexpr std::int32_t target = port + 7;  // COM907

    void SetUp() override {
        CliTest::SetUp();
        // The other station's instrument, always in setting mode: any command
        // that strays to it is taken and logged.
        decoy = startInstrument({"--setting-window", "0"}, port + 5);
        // A port that comes and goes below both; it leads to the other
        // station's instrument too.
        flapping = std::make_unique<FlappingPort>(linkFolder, port + 3, decoy->terminalPath());
    }
    void TearDown() override {
        ASSERT_GT(flapping->flips(), 0);
        flapping.reset();
        EXPECT_TRUE(receivedCommands(*decoy).empty()) << decoy->log();
    }

    std::unique_ptr<VirtualInstrument> decoy;
    std::unique_ptr<FlappingPort> flapping;
};

struct RaceCase {
    std::string name;
    std::function<std::vector<std::string>(int run)> arguments;
    // What the named port's instrument shows after the run.
    std::function<void(const VirtualInstrument&, const CliRun&, int run)> check;
};

class CliPortRaceCase : public CliPortRaceTest, public testing::WithParamInterface<RaceCase> {};

TEST_P(CliPortRaceCase, ReachesOnlyThePortNamed) {
    const auto instrument = startInstrument(
        {"--setting-window", "0", "--values", "1200,odd,2400,even,4800,none,57600,odd,0,10000"},
        target);
    for (int run = 1; run <= 5; ++run) {
        const CliRun result = this->run(GetParam().arguments(run));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        GetParam().check(*instrument, result, run);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliPortRaceCase,
    testing::Values(RaceCase{"read",
                             [](int) {
                                 return std::vector<std::string>{"read", "COM907", "--json"};
                             },
                             [](const VirtualInstrument&, const CliRun& result, int) {
                                 EXPECT_EQ(Json::parse(result.out)["com4.baud"], 57600)
                                     << result.out;
                             }},
                    RaceCase{"write",
                             [](int run) {
                                 return std::vector<std::string>{
                                     "write", "COM907", "poll_interval=" + std::to_string(run)};
                             },
                             [](const VirtualInstrument& instrument, const CliRun&, int run) {
                                 EXPECT_TRUE(instrument.logHas(
                                     "values now 1200,odd,2400,even,4800,none,57600,odd,0," +
                                     std::to_string(run) + "\n"))
                                     << instrument.log();
                             }}),
    [](const auto& info) { return info.param.name; });

// The production line on one port: fifty instruments, one after another,
// each powered up when the one before is gone. At the line's pace: the
// window's pace only adds its waits between the same commands.
TEST_F(CliPortRaceTest, FiftyInstrumentsOnTheLineAreAllConfiguredOnThePortNamed) {
    constexpr int instruments = 50;
    const auto profile = writeFile("line.json", R"({"com2.parity": "odd", "timeout": 300})");
    const auto report = folder.path() / "report.jsonl";
    auto cli = launch({"-v", "provision", profile.string(), "--port", "COM907", "--pace", "line",
                       "--report", report.string()});
    const std::string portGone = "等待串口COM907出现";
    for (int count = 1; count <= instruments; ++count) {
        // Powered up once the line has seen the one before go.
        ASSERT_TRUE(eventually([&] {
            return occurrences(cli->errors(), portGone) >= static_cast<std::size_t>(count);
        })) << cli->errors();
        const auto instrument = startInstrument({"--setting-window", "5"}, target);
        const auto line = cli->readLine(30s);
        ASSERT_TRUE(line) << cli->errors() << instrument->log();
        EXPECT_NE(line->find("#" + std::to_string(count) + " "), std::string::npos) << *line;
        EXPECT_NE(line->find("COM907"), std::string::npos) << *line;
        EXPECT_NE(line->find("成功"), std::string::npos) << *line;
        EXPECT_TRUE(
            instrument->logHas("values now 9600,none,19200,odd,38400,odd,115200,none,300,200"))
            << instrument->log();
    }  // each unplugged in turn: its port goes away
    cli->interrupt();
    const CliRun result = cli->finish(10s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("成功配置50台，失败0台"), std::string::npos) << result.out;
    const std::vector<Json> records = instrumentRecords(jsonLines(report));
    for (const Json& line : records) {
        EXPECT_EQ(line["port"], "COM907");
        EXPECT_EQ(line["result"], "ok");
    }
    EXPECT_EQ(records.size(), static_cast<std::size_t>(instruments));
}

}  // namespace
}  // namespace dm::e2e
