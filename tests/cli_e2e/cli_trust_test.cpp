// What another local user, the environment and the system's limits can do to
// a run: folders reached through others' links, claims that cannot be held or
// that two environments would keep apart, a port another program holds, and
// a station of more ports than the process has descriptors for.
#include <filesystem>

#include "cli_run.hpp"
#include "posix_test_support.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ScopedVariable;

class CliTrustTest : public CliTest {
protected:
    std::filesystem::path profile = writeFile("line.json", R"({"timeout": 300})");
};

TEST_F(CliTrustTest, WithoutClaimsAWriteIsRefusedUnlessToldAndTheRunSaysWhy) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    const fs::path shared = folder.path() / "shared-claims";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    const ScopedVariable claims("DUALMASTER_CLAIMS", shared.string());
    const std::string why = shared.string() + " is writable by other users";

    const CliRun refused = run({"--lang", "en", "write", portName(), "timeout=300"});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("error: nothing is written, as no port claim can be held (" + why),
              std::string::npos)
        << refused.err;
    const CliRun station =
        run({"--lang", "en", "provision", profile.string(), "--port", portName()});
    EXPECT_EQ(station.exitCode, 2) << station.err;
    EXPECT_TRUE(receivedCommands(*instrument).empty()) << instrument->log();

    const CliRun told =
        run({"--lang", "en", "write", portName(), "timeout=300", "--without-claims"});
    EXPECT_EQ(told.exitCode, 0) << told.err;
    EXPECT_NE(told.err.find("port claims cannot be recorded (" + why), std::string::npos)
        << "said without -v: " << told.err;
}

// A shell with $XDG_RUNTIME_DIR and a cron job without it (its links in the
// home folder's cache) claim in the same folder: the second is refused.
TEST_F(CliTrustTest, TwoEnvironmentsOfOneUserSeeEachOthersClaims) {
    constexpr std::int32_t ownPort = 977;  // the user's claims are shared by every test
    const auto instrument = startInstrument({"--fault", "silent"}, ownPort);
    const ScopedVariable userClaims("DUALMASTER_CLAIMS", std::nullopt);
    auto shell = launch({"-v", "read", portName(ownPort), "--wait", "60"});
    ASSERT_TRUE(shell->awaitError("+++@@@AAA=setting", 30s)) << shell->errors();

    const fs::path home = folder.path() / "home";
    fs::create_directories(home / ".cache" / "dualmaster" / "ports");
    fs::permissions(home, fs::perms::owner_all);
    fs::create_symlink(instrument->terminalPath(), home / ".cache" / "dualmaster" / "ports" /
                                                       ("com" + std::to_string(ownPort)));
    CliRun cron;
    {
        const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedVariable ownHome("HOME", home.string());
        cron = run({"--lang", "en", "write", portName(ownPort), "timeout=300"});
    }
    shell->interrupt();
    EXPECT_EQ(shell->finish(20s).exitCode, 130);
    EXPECT_EQ(cron.exitCode, 2) << cron.err;
    EXPECT_NE(cron.err.find("another dualmaster program"), std::string::npos) << cron.err;
    EXPECT_FALSE(instrument->logHas("AAA=300")) << instrument->log();
}

// $XDG_RUNTIME_DIR a link that another user owns, to the user's own folder:
// not followed, so no link of the folder is used and nothing is sent.
TEST_F(CliTrustTest, ALinkFolderReachedThroughAnotherUsersLinkIsRefusedWithItsReason) {
    const auto other = testing_support::otherUser();
    if (!other) {
        GTEST_SKIP() << testing_support::needsRoot;
    }
    const auto instrument = startInstrument({"--setting-window", "0"});
    const fs::path planted = folder.path() / "runtime";
    fs::create_directory_symlink(folder.path(), planted);
    ASSERT_TRUE(testing_support::giveTo(planted, *other));
    const ScopedVariable runtime("XDG_RUNTIME_DIR", planted.string());

    const CliRun write = run({"--lang", "en", "write", portName(), "timeout=300"});
    EXPECT_EQ(write.exitCode, 2) << write.err;
    EXPECT_NE(write.err.find("the per-user port link folder is ignored: " + planted.string() +
                             " is a link of another user"),
              std::string::npos)
        << write.err;
    EXPECT_TRUE(receivedCommands(*instrument).empty()) << instrument->log();
}

// $XDG_RUNTIME_DIR a link of the user's; swapped while a run waits on COM900
// to a folder whose com900 leads to another instrument: the run goes on
// probing the instrument of the folder it checked, and the other one is
// never sent a byte.
TEST_F(CliTrustTest, ALinkFolderSwappedDuringARunChangesNothing) {
    const auto checked = startInstrument({"--fault", "silent"});
    const fs::path runtime = folder.path() / "runtime";
    fs::create_directory_symlink(folder.path(), runtime);
    const ScopedVariable viaLink("XDG_RUNTIME_DIR", runtime.string());
    auto waiting = launch({"-v", "read", portName(), "--wait", "60"});
    ASSERT_TRUE(waiting->awaitError("+++@@@AAA=setting", 30s)) << waiting->errors();

    const fs::path planted = folder.path() / "planted";
    fs::create_directories(planted / "dualmaster" / "ports");
    const auto other = std::make_unique<VirtualInstrument>(planted / "dualmaster" / "ports",
                                                           std::vector<std::string>{}, port);
    ASSERT_TRUE(other->ready()) << other->log();
    fs::remove(runtime);
    fs::create_directory_symlink(planted, runtime);
    const std::size_t before = receivedCommands(*checked).size();
    ASSERT_TRUE(eventually([&] { return receivedCommands(*checked).size() >= before + 2; }, 30s))
        << checked->log();
    waiting->interrupt();
    EXPECT_EQ(waiting->finish(20s).exitCode, 130);
    EXPECT_TRUE(receivedCommands(*other).empty()) << other->log();
}

TEST_F(CliTrustTest, AStationPortHeldByAnotherProgramIsShownAndNeverServed) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    PortHolder holder(instrument->terminalPath(), folder.path() / "holder.err");
    ASSERT_TRUE(holder.held());
    auto station = launch({"--lang", "en", "provision", profile.string(), "--port", portName()});
    ASSERT_TRUE(station->awaitError(portName() + " is held by another program", 30s))
        << station->errors();
    station->interrupt();
    const CliRun result = station->finish(20s);
    EXPECT_EQ(result.exitCode, 2) << "the station served nothing: " << result.err;
    EXPECT_NE(result.out.find("done: 0 configured, 0 failed"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  " + portName() + ": never served ("), std::string::npos)
        << result.out;
    EXPECT_TRUE(receivedCommands(*instrument).empty()) << instrument->log();
}

// COM901 a second link to COM900's instrument: refused at the start, naming
// both, so that the instrument is taken once and counted once.
TEST_F(CliTrustTest, TwoStationPortsOfOneDeviceAreNamedAsSuchAndOneIsServed) {
    const auto instrument = startInstrument({"--setting-window", "0"});
    fs::create_symlink(instrument->terminalPath(), linkFolder / "com901");
    const CliRun result = run({"--lang", "en", "provision", profile.string(), "--ports",
                               "COM900-COM901", "--count", "1"});
    EXPECT_NE(result.err.find("COM901 not served: it is the same device as COM900 (" +
                              fs::canonical(instrument->terminalPath()).string() + ")"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("done: 1 configured, 0 failed"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  COM900: 1 configured, 0 failed"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("another program"), std::string::npos) << result.err;
}

// `ulimit -n 64` and 40 ports: the ports that fit are served, the others are
// refused by name before anything opens, and the run ends with its summary
// (never an abort of the toolkit for want of a descriptor).
TEST_F(CliTrustTest, PortsBeyondTheFileLimitAreRefusedByNameAndTheOthersServed) {
    constexpr std::int32_t ports = 40;
    std::vector<std::unique_ptr<VirtualInstrument>> instruments;
    instruments.reserve(ports);
    for (std::int32_t i = 0; i < ports; ++i) {
        instruments.push_back(startInstrument({"--setting-window", "0"}, port + i));
    }
    ChildProcess station("/bin/sh",
                         {"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", cliProgram(), "--lang", "en",
                          "provision", profile.string(), "--ports",
                          portName() + "-" + portName(port + ports - 1), "--count", "2"},
                         folder.path() / "station.err");
    std::string out;
    while (const auto line = station.readLine(60s)) {
        out += *line + "\n";
    }
    const auto status = station.waitForExit(20s);
    const std::string err = readFile(folder.path() / "station.err");
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find(portName(port + ports - 1) + " not served: this process may open 64 files"),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("done: 2 configured, 0 failed"), std::string::npos) << out << err;
    EXPECT_NE(out.find("  " + portName(port + ports - 1) + ": never served ("), std::string::npos)
        << out;
    EXPECT_NE(out.find("  " + portName() + ": "), std::string::npos) << out;
}

}  // namespace
}  // namespace dm::e2e
