// The shared database behind its buffer: a record is kept once, whatever
// the connection does, and in the order made.

#include "buffered_sink.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>

#include "postgres_database.hpp"
#include "pseudo_terminal.hpp"
#include "sqlite_database.hpp"

namespace dm::records {
namespace {

std::size_t columnOf(std::string_view name) {
    const auto columns = recordColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return i;
        }
    }
    return columns.size();
}

// A shared database held in memory, whose connection the test cuts; it may
// also take a record and lose the reply, as a server that went down just
// after a commit does.
class SharedDatabase final : public Database {
public:
    struct State {
        bool up = true;
        bool loseNextReply = false;
        std::vector<std::int64_t> sequences;  // in the order taken, a second copy included
        std::map<std::int64_t, int> copies;
    };
    explicit SharedDatabase(State& state) : state_(state) {}

    std::optional<SinkError> migrate() override { return std::nullopt; }
    std::optional<SinkError> insert(const std::vector<Value>& values) override {
        if (!state_.up) {
            return SinkError{"no connection"};
        }
        const std::int64_t sequence = std::get<std::int64_t>(values[columnOf("sequence")]);
        if (state_.copies[sequence]++ == 0) {  // as ON CONFLICT DO NOTHING keeps it
            state_.sequences.push_back(sequence);
        }
        if (state_.loseNextReply) {
            state_.loseNextReply = false;
            state_.up = false;
            return SinkError{"server closed the connection"};
        }
        return std::nullopt;
    }
    std::optional<SinkError> remove(const std::string&, std::int64_t) override {
        return std::nullopt;
    }
    std::optional<SinkError> lastSequence(const std::string&, std::int64_t& sequence) override {
        sequence = state_.sequences.empty() ? 0 : state_.sequences.back();
        return std::nullopt;
    }
    std::optional<SinkError> select(const RecordFilter&,
                                    const std::function<void(std::vector<Value>)>&) override {
        return std::nullopt;
    }

private:
    State& state_;
};

class BufferedSinkTest : public testing::Test {
protected:
    std::unique_ptr<BufferedSink> sink() {
        DatabaseOpen buffer = openSqliteDatabase((folder.path() / "buffer.sqlite").string());
        EXPECT_TRUE(buffer.database) << buffer.error->text;
        return std::make_unique<BufferedSink>(
            std::make_unique<SharedDatabase>(shared), std::move(buffer.database),
            [this](const BufferEvent& event) { events.push_back(event.kind); },
            std::chrono::milliseconds(0));
    }
    std::int64_t buffered() {
        DatabaseOpen buffer = openSqliteDatabase((folder.path() / "buffer.sqlite").string());
        std::int64_t rows = 0;
        EXPECT_FALSE(buffer.database->select({}, [&rows](const std::vector<Value>&) { ++rows; }));
        return rows;
    }
    static Record record(std::int64_t sequence) {
        Record kept;
        kept.station = "line-3";
        kept.runId = "run";
        kept.sequence = sequence;
        kept.started = "2026-12-21T08:00:00.000Z";
        kept.result = "ok";
        return kept;
    }

    testing_support::TemporaryFolder folder;
    SharedDatabase::State shared;
    std::vector<BufferEvent::Kind> events;
};

TEST_F(BufferedSinkTest, RecordsMadeWhileTheConnectionIsCutArriveOnceAndInOrder) {
    auto line = sink();
    ASSERT_FALSE(line->write(record(1)));
    shared.loseNextReply = true;  // taken, but the reply never came
    ASSERT_FALSE(line->write(record(2)));
    ASSERT_FALSE(line->write(record(3)));
    EXPECT_EQ(buffered(), 2) << "the second and the third";
    shared.up = true;
    ASSERT_FALSE(line->write(record(4)));
    line->finish();
    EXPECT_EQ(shared.sequences, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(shared.copies[2], 2) << "sent again, kept once";
    EXPECT_EQ(buffered(), 0);
    EXPECT_EQ(events, (std::vector{BufferEvent::Kind::buffering, BufferEvent::Kind::sent}));
}

TEST_F(BufferedSinkTest, ABufferLeftByAnEarlierRunIsSentFirst) {
    shared.up = false;
    {
        auto first = sink();
        ASSERT_FALSE(first->write(record(1)));
        first->finish();
        EXPECT_EQ(events.back(), BufferEvent::Kind::stillBuffered);
    }
    shared.up = true;
    auto second = sink();
    EXPECT_EQ(shared.sequences, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(buffered(), 0);
}

TEST(ConnectionTextTest, NeverShowsThePassword) {
    for (const std::string connection :
         {"postgresql://line:s3cret@db.plant/records", "host=db.plant user=line password=s3cret"}) {
        const std::string shown = redactedConnection(connection);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_NE(shown.find("db.plant"), std::string::npos) << shown;
        EXPECT_TRUE(carriesPassword(connection));
    }
    EXPECT_FALSE(carriesPassword("postgresql://line@db.plant/records"));
    EXPECT_EQ(redactedConnection("postgresql://a:b@[unclosed"), "PostgreSQL");
}

TEST(SqliteDatabaseTest, ARecordSentTwiceIsKeptOnceAndANewerSchemaIsRefused) {
    testing_support::TemporaryFolder folder;
    const std::string path = (folder.path() / "records.sqlite").string();
    {
        DatabaseOpen opened = openSqliteDatabase(path);
        ASSERT_TRUE(opened.database) << opened.error->text;
        Record kept;
        kept.station = "line-3";
        kept.runId = "run";
        kept.sequence = 1;
        kept.started = "2026-12-21T08:00:00.000Z";
        kept.result = "ok";
        ASSERT_FALSE(opened.database->insert(valuesOf(kept)));
        ASSERT_FALSE(opened.database->insert(valuesOf(kept)));
        std::int64_t rows = 0;
        ASSERT_FALSE(opened.database->select({}, [&rows](const std::vector<Value>&) { ++rows; }));
        EXPECT_EQ(rows, 1);
    }
    {
        DatabaseOpen opened = openSqliteDatabase(path);  // opened again: nothing to migrate
        ASSERT_TRUE(opened.database) << opened.error->text;
    }
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, "UPDATE dualmaster_schema SET version = 99", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
    const DatabaseOpen newer = openSqliteDatabase(path);
    EXPECT_FALSE(newer.database);
    ASSERT_TRUE(newer.error);
    EXPECT_NE(newer.error->text.find("newer"), std::string::npos) << newer.error->text;
}

}  // namespace
}  // namespace dm::records
