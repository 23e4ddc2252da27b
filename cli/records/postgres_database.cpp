/*
 * Keeps records in a PostgreSQL database through libpq. Opening first parses the connection
 * string, then migrates the schema, and that migration makes the first connection. Each public
 * operation passes through ready(), which connects again when libpq reports the link as bad, and
 * then sends its SQL with the values as text parameters. Results come back as text too and are
 * converted by the type of the record column at the same index. Errors join libpq's message to a
 * redacted form of the connection string, worked out once at construction.
 */
#include "postgres_database.hpp"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

#include "schema.hpp"

namespace dm::records {

namespace {

// Any one number, so that two stations making the schema at once take turns.
constexpr std::int64_t migrationLock = 0x646d7265636f7264;  // "dmrecord"

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

// Null when libpq cannot read the string, which callers test for. A failed parse allocates the
// error text, so it is freed here; after a good parse it is null, which PQfreemem accepts.
Options parsed(const std::string& connection) {
    char* error = nullptr;
    Options options(PQconninfoParse(connection.c_str(), &error));
    PQfreemem(error);
    return options;
}

// PQerrorMessage normally ends its text with a newline; only the end is trimmed, so line breaks
// inside a longer message stay.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A parameter as text, as PostgreSQL reads it for a column of its type.
struct Parameters {
    // Owns the characters that `pointers` refers to, index for index, so it must stay unchanged
    // for as long as the pointers are in use.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;

    explicit Parameters(const std::vector<Value>& values) {
        texts.reserve(values.size());
        for (const Value& value : values) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                texts.push_back(*text);
            } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
                texts.push_back(std::to_string(*whole));
            } else if (const auto* real = std::get_if<double>(&value)) {
                char number[40];
                // Seventeen significant digits bring every double back exactly: 0.1 goes out as
                // 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has
                // 24 characters and fits the buffer.
                std::snprintf(number, sizeof number, "%.17g", *real);
                texts.emplace_back(number);
            } else {
                // A placeholder for a value of none, so that later texts keep the index of their
                // value.
                texts.emplace_back();
            }
        }
        // Pointers are taken only once all texts are in place: a short string keeps its characters
        // inside the string object, so a growing vector would leave them dangling. Null stands for
        // SQL NULL, while an empty text is sent as an empty text.
        for (std::size_t i = 0; i < values.size(); ++i) {
            pointers.push_back(
                std::holds_alternative<std::monostate>(values[i]) ? nullptr : texts[i].c_str());
        }
    }
};

// The result's column number is also the index into recordColumns(), so a query read through here
// must return its columns in that order and no more of them.
Value valueOf(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return {};
    }
    const std::string text(PQgetvalue(result, row, column),
                           static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (recordColumns()[static_cast<std::size_t>(column)].type) {
        case ColumnType::integer:
            return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
        case ColumnType::real:
            return std::strtod(text.c_str(), nullptr);
        case ColumnType::text:
            return text;
    }
    return text;
}

// Owns the libpq link, hence no copies: two objects would finish the same one. The link is null
// until the first operation asks for it.
class PostgresDatabase final : public Database {
public:
    // `connection_` is declared before `shown_` and so is filled first; the redaction reads the
    // member because the parameter has been moved from by then.
    explicit PostgresDatabase(std::string connection)
        : connection_(std::move(connection)), shown_(redactedConnection(connection_)) {}
    ~PostgresDatabase() override { PQfinish(link_); }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    std::optional<SinkError> connect() {
        // Frees the broken link before it is replaced; PQfinish accepts the null of a first
        // connect.
        PQfinish(link_);
        link_ = PQconnectdb(connection_.c_str());
        // A failed attempt still leaves a link object, which failure() needs for the message. Its
        // bad status makes ready() try again at the next operation.
        if (PQstatus(link_) != CONNECTION_OK) {
            return failure();
        }
        // Messages in English and no notices on the console.
        PQsetNoticeProcessor(
            link_, [](void*, const char*) {}, nullptr);
        return std::nullopt;
    }

    // Runs the whole migration in one transaction. The first error skips the remaining steps and
    // leads to the ROLLBACK, so a schema is never left half changed.
    std::optional<SinkError> migrate() override {
        if (auto error = ready()) {
            return error;
        }
        if (auto error = command("BEGIN", {})) {
            return error;
        }
        std::vector<std::string> steps;
        std::int64_t version = 0;
        // The lock comes before the version is read. A second station waits here until the first
        // one's transaction ends, then reads the version that was committed; otherwise both could
        // start from 0 and run the same statements. COMMIT or ROLLBACK releases the lock.
        auto error =
            command("SELECT pg_advisory_xact_lock(" + std::to_string(migrationLock) + ")", {});
        std::int64_t exists = 0;
        if (!error) {
            // Asked first because a query on a missing table would fail and abort the transaction.
            // Without the table the version stays 0.
            error = single(schemaTableExistsQuery(Dialect::postgresql), {}, exists);
        }
        if (!error && exists != 0) {
            error = single(schemaVersionQuery(), {}, version);
        }
        if (!error && version > schemaVersion) {
            error = SinkError{shown_ + ": records of schema version " + std::to_string(version) +
                              ", newer than this program's " + std::to_string(schemaVersion)};
        }
        if (!error) {
            for (const std::string& statement :
                 migrationStatements(Dialect::postgresql, static_cast<int>(version))) {
                // After one failed statement PostgreSQL refuses the rest of the transaction, so
                // going on would only hide the first error.
                if ((error = command(statement, {}))) {
                    break;
                }
            }
        }
        // The error already holds its own copy of the message; ROLLBACK replaces the one on the
        // link.
        if (error) {
            (void)command("ROLLBACK", {});
            return error;
        }
        return command("COMMIT", {});
    }

    std::optional<SinkError> insert(const std::vector<Value>& values) override {
        if (auto error = ready()) {
            return error;
        }
        // One statement outside BEGIN: a transaction of its own.
        return command(insertStatement(Dialect::postgresql), values);
    }

    std::optional<SinkError> remove(const std::string& runId, std::int64_t sequence) override {
        if (auto error = ready()) {
            return error;
        }
        return command(removeStatement(Dialect::postgresql), {Value{runId}, Value{sequence}});
    }

    std::optional<SinkError> lastSequence(const std::string& station,
                                          std::int64_t& sequence) override {
        if (auto error = ready()) {
            return error;
        }
        return single(lastSequenceQuery(Dialect::postgresql), {Value{station}}, sequence);
    }

    std::optional<SinkError> select(const RecordFilter& filter,
                                    const std::function<void(std::vector<Value>)>& row) override {
        if (auto error = ready()) {
            return error;
        }
        std::vector<Value> bound;
        // The order must match the parameters of selectStatement, which is told by flags which
        // filters are given. With only station and result set, `bound` holds those two values in
        // that order.
        for (const auto* given : {&filter.station, &filter.since, &filter.until, &filter.result}) {
            if (*given) {
                bound.emplace_back(**given);
            }
        }
        const std::string text = selectStatement(Dialect::postgresql, filter.station.has_value(),
                                                 filter.since.has_value(), filter.until.has_value(),
                                                 filter.result.has_value());
        // The complete result is in memory before the first row is handed out, so a failed query
        // calls `row` not once.
        const Result result = run(text, bound);
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            return failure();
        }
        const int rows = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        for (int r = 0; r < rows; ++r) {
            std::vector<Value> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                values.push_back(valueOf(result.get(), r, c));
            }
            row(std::move(values));
        }
        return std::nullopt;
    }

private:
    // Connected, again if the connection was lost.
    std::optional<SinkError> ready() {
        // PQstatus gives the last known state without asking the server. A link that broke while
        // idle therefore shows up as the error of the next statement, which is not repeated; the
        // operation after it reconnects.
        if (link_ != nullptr && PQstatus(link_) == CONNECTION_OK) {
            return std::nullopt;
        }
        return connect();
    }

    SinkError failure() const {
        // The message belongs to the latest libpq call on the link, so this has to run before
        // another statement is sent.
        const char* message = link_ != nullptr ? PQerrorMessage(link_) : "no connection";
        return SinkError{shown_ + ": " + withoutLineEnd(message)};
    }

    Result run(const std::string& text, const std::vector<Value>& values) {
        const Parameters parameters(values);
        // The null type list lets the server infer the parameter types, and the final 0 asks for
        // text results, which valueOf() and single() parse. PQexecParams takes just one SQL
        // statement per call.
        return Result(PQexecParams(link_, text.c_str(), static_cast<int>(values.size()), nullptr,
                                   parameters.pointers.data(), nullptr, nullptr, 0));
    }

    std::optional<SinkError> command(const std::string& text, const std::vector<Value>& values) {
        const Result result = run(text, values);
        const ExecStatusType status = PQresultStatus(result.get());
        // Rows count as success as well, since the advisory lock is taken with a SELECT.
        if (result == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)) {
            return failure();
        }
        return std::nullopt;
    }

    std::optional<SinkError> single(const std::string& text, const std::vector<Value>& values,
                                    std::int64_t& number) {
        const Result result = run(text, values);
        // A null result reads as a fatal error here, so it needs no test of its own. On failure
        // `number` is left as it was.
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
            return failure();
        }
        // SQL NULL, as an aggregate such as MAX gives over no rows, becomes 0.
        number = PQgetisnull(result.get(), 0, 0) != 0
                     ? 0
                     : std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
        return std::nullopt;
    }

    std::string connection_;
    std::string shown_;
    PGconn* link_ = nullptr;
};

}  // namespace

// The keyword form is recognised by its equals sign alone, wherever that stands in the value.
bool isPostgresConnection(const std::string& value) {
    return value.starts_with("postgresql://") || value.starts_with("postgres://") ||
           value.find('=') != std::string::npos;
}

// "host=db password=x" becomes "PostgreSQL (host=db)". The options come in the order of libpq's
// own list, not that of the string, and those the string leaves out have no value.
std::string redactedConnection(const std::string& connection) {
    const Options options = parsed(connection);
    if (!options) {
        return "PostgreSQL";  // unparsable: nothing of it is shown
    }
    std::string shown;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        const std::string_view keyword = option->keyword;
        // libpq marks options to be hidden with a display character of "*", which covers secrets
        // other than the one named password.
        if (option->val == nullptr || *option->val == '\0' || keyword == "password" ||
            (option->dispchar != nullptr && *option->dispchar == '*')) {
            continue;
        }
        if (!shown.empty()) {
            shown += ' ';
        }
        shown += std::string(keyword) + "=" + option->val;
    }
    return shown.empty() ? "PostgreSQL" : "PostgreSQL (" + shown + ")";
}

// Goes by the parsed options, so a password inside a URL is found as well as a password= entry. An
// empty one counts as none, and so does a string that cannot be parsed.
bool carriesPassword(const std::string& connection) {
    const Options options = parsed(connection);
    if (!options) {
        return false;
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
            *option->val != '\0') {
            return true;
        }
    }
    return false;
}

DatabaseOpen openPostgresDatabase(const std::string& connection) {
    if (!parsed(connection)) {
        return {nullptr, SinkError{"PostgreSQL: the connection string cannot be read"}};
    }
#ifndef _WIN32
    // A server that does not answer ends a connect after this many seconds
    // rather than the system's minutes, unless the environment says
    // otherwise.
    setenv("PGCONNECT_TIMEOUT", "5", 0);
#endif
    auto database = std::make_unique<PostgresDatabase>(connection);
    // Connects as well as migrates. On an error the database object goes out of scope here and
    // closes its link.
    if (auto error = database->migrate()) {
        return {nullptr, std::move(error)};
    }
    return {std::move(database), std::nullopt};
}

}  // namespace dm::records
