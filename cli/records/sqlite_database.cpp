/*
 * Keeps records in an SQLite file through the sqlite3 C interface. openSqliteDatabase() opens and
 * sets up the handle, gives it to a SqliteDatabase and migrates it before the caller gets it, so
 * the other operations find their tables in place. Record operations take their SQL from the
 * schema functions, prepare it in a short-lived Statement, bind values from number 1 and step it.
 * An empty optional means success; an error carries the file's path and SQLite's message.
 */
#include "sqlite_database.hpp"

#include <sqlite3.h>

#include "schema.hpp"

namespace dm::records {

namespace {

// Another station on the same PC may hold the file for a moment.
constexpr int busyMilliseconds = 10000;

// Owns one prepared statement and finalizes it on leaving scope, early error returns included. Bad
// SQL does not throw, so callers check prepared() before they bind or step.
class Statement {
public:
    Statement(sqlite3* database, const std::string& text) {
        result_ = sqlite3_prepare_v2(database, text.c_str(), -1, &statement_, nullptr);
    }
    // Finalizing a null statement does nothing, so a failed preparation needs no special case.
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return result_ == SQLITE_OK; }
    sqlite3_stmt* get() const { return statement_; }

    bool bind(int number, const Value& value) {
        int result = SQLITE_OK;
        if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the text at once. select() needs that: its
            // temporary Value is gone before the statement is stepped.
            result = sqlite3_bind_text(statement_, number, text->data(),
                                       static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            result = sqlite3_bind_int64(statement_, number, *whole);
        } else if (const auto* real = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement_, number, *real);
        } else {
            result = sqlite3_bind_null(statement_, number);
        }
        return result == SQLITE_OK;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    int result_ = SQLITE_OK;
};

// Goes by the type of the stored value, which in SQLite may differ from the column's declared
// type.
Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_NULL:
            return {};
        default: {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            // The size is asked after the text, so it counts the bytes of that same UTF-8 form.
            // The bytes are copied because SQLite's pointer does not outlast the next step.
            return std::string(text,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
    }
}

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(sqlite3* database, std::string path)
        : database_(database), path_(std::move(path)) {}
    ~SqliteDatabase() override { sqlite3_close_v2(database_); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // A new file has no version table, so version stays 0 and the statements from 0 on run. A file
    // at version 1 returns before a transaction is begun.
    std::optional<SinkError> migrate() override {
        // Set ahead of BEGIN, because SQLite does not switch to WAL inside a transaction.
        if (auto error = execute("PRAGMA journal_mode = WAL")) {
            return error;
        }
        // Each commit on the disk before the next record: FULL in WAL mode.
        if (auto error = execute("PRAGMA synchronous = FULL")) {
            return error;
        }
        std::int64_t exists = 0;
        if (auto error = single(schemaTableExistsQuery(Dialect::sqlite), {}, exists)) {
            return error;
        }
        std::int64_t version = 0;
        if (exists != 0) {
            if (auto error = single(schemaVersionQuery(), {}, version)) {
                return error;
            }
        }
        if (version > schemaVersion) {
            return SinkError{path_ + ": records of schema version " + std::to_string(version) +
                             ", newer than this program's " + std::to_string(schemaVersion)};
        }
        if (version == schemaVersion) {
            return std::nullopt;
        }
        // IMMEDIATE takes the write lock here, so waiting for another program happens before the
        // first change. If that program made the tables in the meantime, the version 1 statements
        // keep them and just write the version row again.
        if (auto error = execute("BEGIN IMMEDIATE")) {
            return error;
        }
        for (const std::string& statement :
             migrationStatements(Dialect::sqlite, static_cast<int>(version))) {
            // SQLite's table changes belong to the transaction, so the rollback undoes the earlier
            // statements as well. The first error is already held and is the one reported.
            if (auto error = execute(statement)) {
                (void)execute("ROLLBACK");
                return error;
            }
        }
        return execute("COMMIT");
    }

    // The values must come in recordColumns() order. A record already held also ends in
    // SQLITE_DONE, so sending it again counts as success.
    std::optional<SinkError> insert(const std::vector<Value>& values) override {
        Statement statement(database_, insertStatement(Dialect::sqlite));
        if (!statement.prepared()) {
            return failure();
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!statement.bind(static_cast<int>(i + 1), values[i])) {
                return failure();
            }
        }
        // One statement in autocommit: its own transaction.
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            return failure();
        }
        return std::nullopt;
    }

    // Removing a record that is not there succeeds too.
    std::optional<SinkError> remove(const std::string& runId, std::int64_t sequence) override {
        Statement statement(database_, removeStatement(Dialect::sqlite));
        if (!statement.prepared() || !statement.bind(1, Value{runId}) ||
            !statement.bind(2, Value{sequence}) || sqlite3_step(statement.get()) != SQLITE_DONE) {
            return failure();
        }
        return std::nullopt;
    }

    std::optional<SinkError> lastSequence(const std::string& station,
                                          std::int64_t& sequence) override {
        return single(lastSequenceQuery(Dialect::sqlite), {Value{station}}, sequence);
    }

    std::optional<SinkError> select(const RecordFilter& filter,
                                    const std::function<void(std::vector<Value>)>& row) override {
        Statement statement(
            database_,
            selectStatement(Dialect::sqlite, filter.station.has_value(), filter.since.has_value(),
                            filter.until.has_value(), filter.result.has_value()));
        if (!statement.prepared()) {
            return failure();
        }
        int bound = 0;
        // This order must match the conditions in selectStatement(). With only since and result
        // given, they are bound as 1 and 2.
        for (const auto* given : {&filter.station, &filter.since, &filter.until, &filter.result}) {
            if (*given && !statement.bind(++bound, Value{**given})) {
                return failure();
            }
        }
        const int columns = sqlite3_column_count(statement.get());
        for (;;) {
            const int stepped = sqlite3_step(statement.get());
            if (stepped == SQLITE_DONE) {
                return std::nullopt;
            }
            if (stepped != SQLITE_ROW) {
                return failure();
            }
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                values.push_back(columnValue(statement.get(), column));
            }
            // Rows are handed over while the statement is still running, so the caller may already
            // have some when a later step fails.
            row(std::move(values));
        }
    }

private:
    // Reads the connection's latest error, so it must be called before another SQLite call
    // replaces it.
    SinkError failure() const { return SinkError{path_ + ": " + sqlite3_errmsg(database_)}; }

    std::optional<SinkError> execute(const std::string& text) {
        char* message = nullptr;
        if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message is SQLite's own allocation: it is copied into the error first, then
            // freed.
            SinkError error{path_ + ": " + (message != nullptr ? message : "error")};
            sqlite3_free(message);
            return error;
        }
        return std::nullopt;
    }

    // For queries giving one whole number. No row counts as a failure and leaves result untouched;
    // a NULL, as max() gives on an empty version table, reads as 0.
    std::optional<SinkError> single(const std::string& text, const std::vector<Value>& bound,
                                    std::int64_t& result) {
        Statement statement(database_, text);
        if (!statement.prepared()) {
            return failure();
        }
        for (std::size_t i = 0; i < bound.size(); ++i) {
            if (!statement.bind(static_cast<int>(i + 1), bound[i])) {
                return failure();
            }
        }
        if (sqlite3_step(statement.get()) != SQLITE_ROW) {
            return failure();
        }
        result = sqlite3_column_int64(statement.get(), 0);
        return std::nullopt;
    }

    sqlite3* database_;
    std::string path_;
};

}  // namespace

DatabaseOpen openSqliteDatabase(const std::string& path) {
    sqlite3* handle = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    const int opened = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It holds the message and must
        // still be closed, so the text is copied before the close.
        SinkError error{path + ": " +
                        (handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(opened))};
        sqlite3_close_v2(handle);
        return {nullptr, std::move(error)};
    }
    // Set before migrate(), so that the migration too waits up to 10000 ms for a lock.
    sqlite3_busy_timeout(handle, busyMilliseconds);
    sqlite3_extended_result_codes(handle, 1);
    // From here the object owns the handle, and a failed migration closes it on return.
    auto database = std::make_unique<SqliteDatabase>(handle, path);
    if (auto error = database->migrate()) {
        return {nullptr, std::move(error)};
    }
    return {std::move(database), std::nullopt};
}

}  // namespace dm::records
