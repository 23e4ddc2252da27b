// The records' own pieces: the hash, the CSV form, the report file's rules
// and the sequence that goes on across runs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "csv_format.hpp"
#include "csv_sink.hpp"
#include "json_lines_sink.hpp"
#include "pseudo_terminal.hpp"
#include "report_file.hpp"
#include "sha256.hpp"

namespace dm::records {
namespace {

namespace fs = std::filesystem;

TEST(Sha256Test, GivesTheStandardDigests) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(sha256Hex(text), digest) << text.size() << " bytes";
    }
}

TEST(CsvTest, FieldsWithCommasQuotesAndLineEndsComeBackAsWritten) {
    const std::vector<Value> values = {std::string("plain"),
                                       std::string("a,b"),
                                       std::string("say \"hi\""),
                                       std::string("two\r\nlines"),
                                       Value{},
                                       std::int64_t{-7}};
    const std::string line = csvLine(values);
    ASSERT_TRUE(line.ends_with("\r\n"));
    EXPECT_EQ(csvFields(line.substr(0, line.size() - 2)),
              (std::vector<std::string>{"plain", "a,b", "say \"hi\"", "two\r\nlines", "", "-7"}));
}

class ReportFileTest : public testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& content, mode_t mode = 0644) {
        fs::path file = folder.path() / name;
        std::ofstream(file, std::ios::binary) << content;
        ::chmod(file.c_str(), mode);
        return file;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static Record record(std::string station, std::int64_t sequence) {
        Record kept;
        kept.station = std::move(station);
        kept.sequence = sequence;
        kept.result = "ok";
        return kept;
    }

    testing_support::TemporaryFolder folder;
};

TEST_F(ReportFileTest, ACutLineIsDroppedBeforeTheNextLine) {
    const fs::path file = write("report.jsonl", "{\"a\":1}\n{\"b\":");
    ReportFileOpen opened = openReportFile(file.string());
    ASSERT_TRUE(opened.file) << opened.error.text;
    EXPECT_FALSE(opened.file->appendLine("{\"c\":3}\n"));
    EXPECT_EQ(read(file), "{\"a\":1}\n{\"c\":3}\n");
}

TEST_F(ReportFileTest, IsRefusedUnlessItIsTheUsersOwnPlainFile) {
    const fs::path secret = write("secret", "private\n", 0600);
    fs::create_symlink(secret, folder.path() / "link.jsonl");
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "dangling.jsonl");
    fs::create_hard_link(secret, folder.path() / "second-name.jsonl");
    write("group.jsonl", "", 0664);
    write("others.jsonl", "", 0646);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        ReportRefusal refusal;
    } cases[] = {
        {(folder.path() / "link.jsonl").string(), ReportRefusal::link},
        {(folder.path() / "dangling.jsonl").string(), ReportRefusal::link},
        {(folder.path() / "second-name.jsonl").string(), ReportRefusal::link},
        {(folder.path() / "group.jsonl").string(), ReportRefusal::writableByOthers},
        {(folder.path() / "others.jsonl").string(), ReportRefusal::writableByOthers},
        {(folder.path() / "fifo").string(), ReportRefusal::notRegular},
        {"/proc/self/comm", ReportRefusal::systemFile},
    };
    for (const auto& [path, refusal] : cases) {
        const ReportFileOpen opened = openReportFile(path);
        EXPECT_FALSE(opened.file) << path;
        EXPECT_EQ(opened.refusal, refusal) << path;
    }
    EXPECT_EQ(read(secret), "private\n") << "the file a link names is never written";
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere")) << "nor made";
}

TEST_F(ReportFileTest, AFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    const fs::path file = write("theirs.jsonl", "");
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(openReportFile(file.string()).refusal, ReportRefusal::notOwner);
}

TEST_F(ReportFileTest, TheSequenceGoesOnFromTheStationsLastRecordInEitherForm) {
    for (const bool csv : {false, true}) {
        const fs::path file = folder.path() / (csv ? "report.csv" : "report.jsonl");
        const auto sink = [&] {
            ReportFileOpen opened = openReportFile(file.string());
            return csv ? csvSink(std::move(opened.file)) : jsonLinesSink(std::move(opened.file));
        };
        {
            auto first = sink();
            for (const auto& [station, sequence] :
                 {std::pair{"line-3", 7}, std::pair{"line-4", 2}, std::pair{"line-3", 8},
                  std::pair{"line-4", 3}}) {
                ASSERT_FALSE(first->write(record(station, sequence)));
            }
        }
        auto again = sink();
        EXPECT_EQ(again->lastSequence("line-3"), 8) << file;
        EXPECT_EQ(again->lastSequence("line-4"), 3) << file;
        EXPECT_EQ(again->lastSequence("line-5"), 0) << file;
    }
    {
        ReportFileOpen kept = openReportFile((folder.path() / "report.csv").string());
        EXPECT_TRUE(holdsTheseColumns(*kept.file));
        ReportFileOpen other =
            openReportFile(write("other.csv", "when,port\r\n1,COM1\r\n").string());
        EXPECT_FALSE(holdsTheseColumns(*other.file)) << "no record under other columns";
    }
    std::istringstream csv(read(folder.path() / "report.csv"));
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header + "\n", csvHeader()) << "one header, first";
}

}  // namespace
}  // namespace dm::records
