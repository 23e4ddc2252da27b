// dualmaster-cli's records of a production line, against the virtual
// instrument: the same run in every sink, a shared database whose
// connection is cut in the middle of the line, and reports that cannot be
// trusted or written.

#include <sys/resource.h>

#include <cstdio>
#include <map>

#include "cli_run.hpp"
#include "csv_format.hpp"
#include "postgres_database.hpp"
#include "postgres_server.hpp"
#include "sha256.hpp"
#include "sqlite_database.hpp"

namespace dm::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
// One record, each column's value as text ("" for none, reals to the
// millisecond), so that every sink's form compares with every other's.
using Row = std::map<std::string, std::string>;

// Fixed at three decimals, so a double that a sink stores or prints with different last digits
// still compares equal: 1.5 and 1.50004 both give 1.500.
std::string real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Tries text, integer and double in turn. A value holding none of them becomes the empty string,
// as a null does in rowsOfJson and an empty field in rowsOfCsv.
std::string textOf(const records::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return real(*number);
    }
    return "";
}

// Goes by the shared column list, not by the keys of the line: at() throws if a column is missing,
// while a key outside the list goes unnoticed.
std::vector<Row> rowsOfJson(const std::vector<Json>& lines) {
    std::vector<Row> rows;
    for (const Json& line : lines) {
        Row row;
        for (const records::Column& column : records::recordColumns()) {
            const Json& value = line.at(std::string(column.name));
            const std::string name(column.name);
            if (value.is_null()) {
                row[name] = "";
            } else if (value.is_string()) {
                row[name] = value.get<std::string>();
            } else if (column.type == records::ColumnType::real) {
                // The column decides here, not the JSON number's own type: a real column holding 3
                // must become 3.000 as in the other sinks, not 3.
                row[name] = real(value.get<double>());
            } else {
                row[name] = std::to_string(value.get<std::int64_t>());
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Reads one record per line, so a quoted field with a line break in it would be split in two. The
// header is consumed first; getline drops its line end, which is put back for the comparison.
std::vector<Row> rowsOfCsv(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", records::csvHeader());
    const auto columns = records::recordColumns();
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = records::csvFields(line);
        EXPECT_EQ(fields.size(), columns.size()) << line;
        Row row;
        // The size check above does not stop the test, so the loop is bounded by both lengths: a
        // short line leaves columns out of the row instead of reading past the fields.
        for (std::size_t i = 0; i < columns.size() && i < fields.size(); ++i) {
            // An empty real stays empty, to match a null elsewhere; std::stod would throw on it.
            row[std::string(columns[i].name)] =
                columns[i].type == records::ColumnType::real && !fields[i].empty()
                    ? real(std::stod(fields[i]))
                    : fields[i];
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A database that cannot be opened or read fails an expectation besides returning the rows
// collected so far. An empty result in a passing test therefore means no records, which the buffer
// check further down relies on.
std::vector<Row> rowsOf(records::DatabaseOpen opened) {
    std::vector<Row> rows;
    EXPECT_TRUE(opened.database) << opened.error->text;
    if (!opened.database) {
        return rows;
    }
    const auto columns = records::recordColumns();
    const auto failed = opened.database->select({}, [&](const std::vector<records::Value>& values) {
        Row row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            row[std::string(columns[i].name)] = textOf(values[i]);
        }
        rows.push_back(std::move(row));
    });
    EXPECT_FALSE(failed) << failed->text;
    return rows;
}

class RecordsTest : public CliTest {
protected:
    // Each instrument powered up in turn on the port, its line awaited.
    void configure(RunningCli& cli) {
        const auto instrument = startInstrument({"--setting-window", "5"});
        const auto line = cli.readLine(20s);
        ASSERT_TRUE(line) << cli.errors() << instrument->log();
    }

    // Must stay declared before profile: members are initialised in this order and writeFile reads
    // the text. A test also hashes it to check profile_sha256.
    const std::string profileText = R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})";
    std::filesystem::path profile = writeFile("line.json", profileText);
    std::filesystem::path buffer = folder.path() / "buffer.sqlite";
};

// With a PostgreSQL server of the case's own, started before it.
class RecordsWithServerTest : public RecordsTest {
protected:
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies may use
    // server without a null check.
    void SetUp() override {
        RecordsTest::SetUp();
        if (const auto missing = records::PostgresServer::unavailable()) {
            GTEST_SKIP() << *missing;
        }
        server = std::make_unique<records::PostgresServer>();
        ASSERT_TRUE(server->start()) << server->problem();
    }

    std::unique_ptr<records::PostgresServer> server;
};

TEST_F(RecordsWithServerTest, TheSameRunReadsTheSameInEverySink) {
    const auto jsonl = folder.path() / "line.jsonl";
    const auto csv = folder.path() / "line.csv";
    const auto sqlite = folder.path() / "line.sqlite";
    auto cli = launch({"provision",     profile.string(), "--port",
                       portName(),      "--count",        "2",
                       "--station",     "line-3",         "--operator",
                       "anna",          "--report",       jsonl.string(),
                       "--report-csv",  csv.string(),     "--db",
                       sqlite.string(), "--db",           server->connection(),
                       "--db-buffer",   buffer.string()});
    configure(*cli);
    configure(*cli);
    const CliRun result = cli->finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::vector<Row> json = rowsOfJson(jsonLines(jsonl));
    // The JSON rows serve as the reference. Vectors compare in order, so the sinks must agree on
    // the order of records as well as on each column's text.
    EXPECT_EQ(rowsOfCsv(readFile(csv)), json);
    EXPECT_EQ(rowsOf(records::openSqliteDatabase(sqlite.string())), json);
    EXPECT_EQ(rowsOf(records::openPostgresDatabase(server->connection())), json);

    ASSERT_EQ(json.size(), 3u) << "two instruments and the run's summary";
    for (std::size_t i = 0; i < json.size(); ++i) {
        const Row& row = json[i];
        EXPECT_EQ(row.at("sequence"), std::to_string(i + 1));
        EXPECT_EQ(row.at("station"), "line-3");
        EXPECT_EQ(row.at("operator"), "anna");
        EXPECT_EQ(row.at("run_id"), json[0].at("run_id"));
        EXPECT_EQ(row.at("profile_sha256"), records::sha256Hex(profileText));
        EXPECT_EQ(row.at("profile_path"), profile.string());
        // Checks the length alone, 24 characters, as the time itself differs from run to run: a
        // missing millisecond part or zone letter would change it.
        EXPECT_EQ(row.at("started").size(), std::string("2026-12-21T08:02:11.042Z").size())
            << row.at("started");
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const Row& row = json[i];
        EXPECT_EQ(row.at("kind"), "instrument");
        EXPECT_EQ(row.at("port"), portName());
        EXPECT_EQ(row.at("result"), "ok");
        EXPECT_EQ(row.at("handshake") + row.at("write") + row.at("verify") + row.at("working"),
                  "okokokacknowledged");
        EXPECT_EQ(row.at("written_com1_baud"), "57600");
        EXPECT_EQ(row.at("read_com1_baud"), "57600");
        EXPECT_EQ(row.at("read_timeout"), "300");
        EXPECT_EQ(row.at("read_com3_parity"), "odd") << "kept from the instrument";
        // Comparing as text gives the order in time, because these stamps have a fixed width and
        // run from year down to millisecond.
        EXPECT_LE(row.at("started"), row.at("ended"));
    }
    EXPECT_EQ(json[2].at("kind"), "summary");
    EXPECT_EQ(json[2].at("configured"), "2");
    EXPECT_EQ(json[2].at("failed"), "0");
}

TEST_F(RecordsWithServerTest, AConnectionCutInTheMiddleOfTheLineLosesNoRecordAndDoublesNone) {
    auto cli = launch({"--lang", "en", "provision", profile.string(), "--port", portName(),
                       "--count", "4", "--station", "line-3", "--db", server->connection(),
                       "--db-buffer", buffer.string()});
    configure(*cli);
    // The server goes down after the first instrument and comes back after the third, so the
    // second and third are configured without it and the fourth finds it again.
    ASSERT_TRUE(server->stop()) << server->problem();
    configure(*cli);
    // Waiting for the message makes sure the CLI has met the outage before the line moves on.
    EXPECT_TRUE(cli->awaitError("takes no records", 10s)) << cli->errors();
    configure(*cli);
    ASSERT_TRUE(server->start()) << server->problem();
    configure(*cli);
    const CliRun result = cli->finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("buffered records sent"), std::string::npos) << result.err;

    std::vector<std::string> sequences;
    for (const Row& row : rowsOf(records::openPostgresDatabase(server->connection()))) {
        sequences.push_back(row.at("sequence") + " " + row.at("kind"));
    }
    EXPECT_EQ(sequences, (std::vector<std::string>{"1 instrument", "2 instrument", "3 instrument",
                                                   "4 instrument", "5 summary"}));
    EXPECT_TRUE(rowsOf(records::openSqliteDatabase(buffer.string())).empty())
        << "nothing left behind in the buffer";
}

TEST_F(RecordsTest, AReportThatIsNotTheUsersOwnPlainFileIsRefusedUntouched) {
    const auto secret = writeFile("secret.jsonl", "private\n");
    // The link's target is private to its owner, so the link itself is what is left to refuse.
    // Mode 0664 of the second file adds the group write bit to an otherwise plain file.
    std::filesystem::permissions(secret, std::filesystem::perms(0600));
    std::filesystem::create_symlink(secret, folder.path() / "planted.jsonl");
    const auto shared = writeFile("shared.jsonl", "");
    std::filesystem::permissions(shared, std::filesystem::perms(0664));
    for (const auto& [report, reason] : {std::pair{folder.path() / "planted.jsonl", "is a link"},
                                         std::pair{shared, "can be written by its group"}}) {
        const CliRun result = run({"--lang", "en", "provision", profile.string(), "--port",
                                   portName(), "--report", report.string()});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    }
    EXPECT_EQ(readFile(secret), "private\n");
    EXPECT_EQ(readFile(shared), "");
}

TEST_F(RecordsTest, ARecordTheDiskDoesNotTakeStopsTheLineWithExitCode6AndAWholeReport) {
    // A report of whole lines up to just below a file-size limit of the CLI
    // (ulimit -f): the next record does not fit. The limit is far above
    // what the CLI writes to its other files.
    const std::string earlier =
        Json{{"kind", "instrument"}, {"note", std::string(200, 'x')}}.dump();
    std::string lines;
    // Each line is 231 characters of JSON and a line end, so the loop stops at 432 lines, 100224
    // bytes, and the limit below becomes 100524.
    while (lines.size() < 100000) {
        lines += earlier + "\n";
    }
    const auto report = writeFile("full.jsonl", lines);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Lowers the soft limit alone. The hard limit stays, since an unprivileged process could not
    // raise it again when the old limits are restored.
    limited.rlim_cur = lines.size() + 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto cli = launch({"--lang", "en", "provision", profile.string(), "--port", portName(),
                       "--report", report.string()});
    // The CLI inherited the limit when it was launched and keeps it; the test process takes its
    // own back before it starts the instrument, which would inherit it too.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    const auto instrument = startInstrument({"--setting-window", "5"});
    const CliRun result = cli->finish(30s);
    // Linux sends SIGXFSZ to a process that writes at its file-size limit, and the default action
    // ends it, so the exit code also shows that the CLI lives through that signal.
    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_NE(result.err.find("the record was not written"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(report), lines) << "what went out of the line is cut off again";
    // The last command received is the one that matters: the failed record must not leave the
    // instrument in setting mode.
    EXPECT_EQ(receivedCommands(*instrument).back(), "+++@@@AAA=working\\r\\n")
        << "the instrument was returned to working mode first";
}

}  // namespace
}  // namespace dm::e2e
