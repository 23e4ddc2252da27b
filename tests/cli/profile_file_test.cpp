/*
 * Tests the reading of a profile from disk or from a stream, and the checking, opening and
 * appending of a report file. The fixture gives every test a folder of its own and helpers that
 * put files and streams there. Calls that might block on a FIFO or a device run on another thread
 * with a time limit, so a fault shows as a failed test and not as a suite that hangs. The checks
 * on special files differ between Windows and POSIX systems.
 */
#include "profiles/profile_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace dm::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the test's own, removed with what it holds.
class FileFixture : public testing::Test {
protected:
    // create_directory returns false when the folder is already there, so the loop draws another
    // number and never shares a folder with another run. Other errors throw, which ends the test
    // instead of looping for ever.
    FileFixture() {
        std::random_device random;
        do {
            folder_ = fs::temp_directory_path() / ("dm-profile-file-" + std::to_string(random()));
        } while (!fs::create_directory(folder_));
    }
    ~FileFixture() override {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    std::string written(const std::string& name, const std::string& content) const {
        // The temporary stream is destroyed at the end of this statement, so the content is
        // flushed and the file closed before the path is returned. Binary mode keeps line ends and
        // sizes exact on Windows.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    // An open stream of the content, as standard input would be.
    std::FILE* streamOf(const std::string& content) {
        // The counter gives each stream its own file, so a second stream in the same test does not
        // overwrite the first.
        const std::string file = written("input-" + std::to_string(++streams_), content);
        std::FILE* stream = std::fopen(file.c_str(), "rb");
        // The fixture owns the stream and closes it when the test is over; a test must not close
        // it itself.
        opened_.emplace_back(stream, &std::fclose);
        return stream;
    }

    // What loadProfile gives, or a failure if it is still at it after
    // `limit`: a reader that blocks is the fault looked for, so it must not
    // hang the suite.
    static ProfileResult loadedWithin(const std::string& file, std::chrono::seconds limit,
                                      const std::function<void()>& release = {}) {
        // launch::async forces a thread of its own. With the default policy the call could be
        // deferred until get(), and wait_for would then never report it ready.
        auto loading = std::async(std::launch::async, [file] { return loadProfile(file); });
        if (loading.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << file << " blocked the reader";
            // Calling an empty std::function throws, and most callers pass no release.
            if (release) {
                release();
            }
        }
        // get() waits without a limit, and so would the destructor of the future. For a reader
        // that is stuck, the release above is what lets this line return.
        return loading.get();
    }

    fs::path folder_;

private:
    int streams_ = 0;
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> opened_;
};

using ProfileFileTest = FileFixture;

TEST_F(ProfileFileTest, ReadsARegularFileOrStandardInput) {
    const std::string json = R"({"timeout": 300})";
    const ProfileResult fromFile = loadProfile(written("profile.json", json));
    ASSERT_TRUE(fromFile.profile) << fromFile.error.english;
    EXPECT_EQ(fromFile.profile->values[8], "300");
    // The name "-" selects the stream in the second argument. Both ways must give equal profiles,
    // and the JSON number 300 is held as the text "300".
    const ProfileResult fromInput = loadProfile("-", streamOf(json));
    ASSERT_TRUE(fromInput.profile) << fromInput.error.english;
    EXPECT_EQ(fromInput.profile, fromFile.profile);
}

TEST_F(ProfileFileTest, ARefusalNamesTheFile) {
    const std::string file = written("bad.json", R"({"com2.parity": "mark"})");
    const ProfileResult result = loadProfile(file);
    EXPECT_EQ(result.problem, ProfileProblem::badValue);
    EXPECT_NE(result.error.english.find(file), std::string::npos) << result.error.english;
    EXPECT_NE(result.error.chinese.find("com2.parity"), std::string::npos) << result.error.chinese;
    // A stream has no file name, so the message has to call it standard input instead.
    const ProfileResult fromInput = loadProfile("-", streamOf("{"));
    EXPECT_EQ(fromInput.problem, ProfileProblem::notJson);
    EXPECT_NE(fromInput.error.english.find("standard input"), std::string::npos)
        << fromInput.error.english;
}

TEST_F(ProfileFileTest, AMissingFileGivesTheSystemsReason) {
    const ProfileResult result = loadProfile(path("missing.json"));
    EXPECT_EQ(result.problem, ProfileProblem::cannotOpen);
    EXPECT_NE(result.error.chinese.find("missing.json"), std::string::npos) << result.error.chinese;
    // "No such file" is error 2 both in POSIX errno values and among the Windows system errors, so
    // one expected text serves every platform.
    EXPECT_NE(result.error.english.find("(error 2)"), std::string::npos) << result.error.english;
}

TEST_F(ProfileFileTest, MoreThanAMebibyteIsRefusedFromAFileAndFromStandardInput) {
    // Two braces and profileSizeLimit blanks make a text two bytes over the limit. Cut to the
    // limit below, it is still an empty object followed by blanks, which shows that the limit
    // itself is allowed.
    const std::string large = "{}" + std::string(profileSizeLimit, ' ');
    EXPECT_EQ(loadProfile(written("large.json", large)).problem, ProfileProblem::tooLarge);
    EXPECT_EQ(loadProfile("-", streamOf(large)).problem, ProfileProblem::tooLarge);
    const std::string limit = large.substr(0, profileSizeLimit);
    EXPECT_TRUE(loadProfile(written("limit.json", limit)).profile);
    EXPECT_TRUE(loadProfile("-", streamOf(limit)).profile);
}

TEST_F(ProfileFileTest, ADirectoryIsRefusedByWhatItIs) {
    const ProfileResult result = loadProfile(folder_.string());
    // The problem is the kind of file and not a failed open or bad JSON, so the message can say
    // what the path really is.
    EXPECT_EQ(result.problem, ProfileProblem::notRegularFile);
    EXPECT_NE(result.error.english.find("a directory"), std::string::npos) << result.error.english;
    EXPECT_NE(result.error.chinese.find("文件夹"), std::string::npos) << result.error.chinese;
}

#ifdef _WIN32

TEST_F(ProfileFileTest, ADeviceIsRefusedWithoutBlocking) {
    // NUL reads as an empty file, so only a look at the file type tells it from a profile that is
    // not JSON.
    const ProfileResult nul = loadedWithin("NUL", 20s);
    EXPECT_EQ(nul.problem, ProfileProblem::notRegularFile);
    EXPECT_NE(nul.error.english.find("a character device"), std::string::npos) << nul.error.english;
    // The console is a device too; without one (a service, Wine) it cannot
    // even be opened.
    EXPECT_FALSE(loadedWithin("CON", 20s).profile);
}

#else

TEST_F(ProfileFileTest, AFifoIsRefusedWithoutBlocking) {
    // Nobody has this FIFO open for writing, and a plain open for reading would wait until
    // somebody does.
    const std::string fifo = path("profile.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProfileResult result = loadedWithin(fifo, 20s, [&fifo] {
        // A writer lets a reader that blocked in open() go on.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    EXPECT_EQ(result.problem, ProfileProblem::notRegularFile);
    EXPECT_NE(result.error.english.find("FIFO"), std::string::npos) << result.error.english;
}

TEST_F(ProfileFileTest, DevicesAndSocketsAreRefusedByWhatTheyAre) {
    const std::string socketPath = path("profile.socket");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the closing zero: copy() writes none, and it comes from the
    // address having been cleared at its declaration.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // bind() is what creates the socket's entry in the folder; no listen() is needed for the path
    // to exist.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // /dev/zero never reaches an end and /dev/null is at its end at once, so neither can be judged
    // by its content. The type has to be looked at first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/zero", "a character device"},
        {"/dev/null", "a character device"},
        {socketPath, "a socket"},
    };
    for (const auto& [file, kind] : cases) {
        const ProfileResult result = loadedWithin(file, 20s);
        EXPECT_EQ(result.problem, ProfileProblem::notRegularFile) << file;
        EXPECT_NE(result.error.english.find(kind), std::string::npos) << result.error.english;
    }
    ::close(listener);
}

#endif

using ReportPathTest = FileFixture;

TEST_F(ReportPathTest, ARegularFileOrANewOneInAFolderIsTaken) {
    // An empty result means that the path can be used. The check must not create the file, which
    // the last line confirms.
    EXPECT_FALSE(checkReportPath(written("report.jsonl", "{}\n")));
    EXPECT_FALSE(checkReportPath(path("new.jsonl")));
    EXPECT_FALSE(fs::exists(path("new.jsonl")));  // only looked at
}

TEST_F(ReportPathTest, AnythingElseIsRefusedNamingIt) {
    // Gives the third case a regular file where its path needs a folder.
    written("file", "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder_.string(), "a directory"},
        {path("no-such-folder/report.jsonl"), "does not exist"},
        {path("file/report.jsonl"), "is not a directory"},
    };
    for (const auto& [report, problem] : cases) {
        const auto refused = checkReportPath(report);
        ASSERT_TRUE(refused) << report;
        EXPECT_NE(refused->english.find(problem), std::string::npos) << refused->english;
        EXPECT_NE(refused->chinese.find("报告文件"), std::string::npos) << refused->chinese;
    }
}

TEST_F(ReportPathTest, AReportIsAppendedToLineByLine) {
    const std::string report = written("report.jsonl", "{\"count\":1}\n");
    ReportOpen opened = openReport(report);
    // The problem is only set on failure, so it is tested before it is read for the message.
    ASSERT_TRUE(opened.file) << (opened.problem ? opened.problem->english : "");
    EXPECT_FALSE(opened.file->append("{\"count\":2}\n"));
    EXPECT_FALSE(opened.file->append("{\"count\":3}\n"));
    // Lets go of the report before it is read back, so the comparison does not depend on what an
    // open file has yet to write. The line that was there before must still come first.
    opened.file.reset();
    std::ifstream file(report, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"count\":1}\n{\"count\":2}\n{\"count\":3}\n");
}

#ifndef _WIN32

// What the check looked at may be swapped before the open: the open itself
// never blocks and looks again.
TEST_F(ReportPathTest, AFifoSwappedInAfterTheCheckIsRefusedWithoutBlocking) {
    const std::string fifo = path("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Calls the open directly, without the check before it, which has the same effect as a FIFO
    // put there after the check. Capturing by reference is sound because get() below waits for the
    // thread while the path is still alive.
    auto opening = std::async(std::launch::async, [&fifo] { return openForAppending(fifo); });
    if (opening.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the open blocked on the FIFO";
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    const AppendOpen opened = opening.get();
    EXPECT_FALSE(opened.file);
    // Without a reader the open fails at once (ENXIO); with one, it would be
    // looked at and refused as a FIFO.
    EXPECT_TRUE(opened.error || opened.kind == FileKind::fifo);
}

TEST_F(ReportPathTest, AFifoIsRefusedWithoutBlocking) {
    const std::string fifo = path("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The check runs under the same time limit as the open: looking at a path must not wait for
    // the other end of a FIFO. If it did, opening the reading end without blocking would let a
    // waiting writer go on.
    auto checking = std::async(std::launch::async, [&fifo] { return checkReportPath(fifo); });
    if (checking.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "the check blocked on the FIFO";
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    const auto refused = checking.get();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->english.find("FIFO"), std::string::npos) << refused->english;
}

#endif

}  // namespace
}  // namespace dm::cli
