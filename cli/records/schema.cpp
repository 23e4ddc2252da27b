/*
 * Builds the SQL text for the records and their version table in two dialects, SQLite and
 * PostgreSQL, without touching a database. The table, the insert and the select all take their
 * columns from recordColumns(), so values are bound and read back by position in that one order.
 * The pair run_id and sequence is the primary key, and both the insert's conflict clause and the
 * delete rest on it. Record and filter values stay out of the text and go through numbered
 * placeholders.
 */
#include "schema.hpp"

#include "record.hpp"

namespace dm::records {

namespace {

// Every name quoted: "operator", "count" and "write" are words of SQL.
// (Built by appending: GCC 12 warns falsely on a literal + std::string&&.)
std::string quoted(std::string_view name) {
    std::string text(1, '"');
    text.append(name).push_back('"');
    return text;
}

// Numbers count from 1: number 2 gives $2 for PostgreSQL and ?2 for SQLite.
std::string placeholder(Dialect dialect, std::size_t number) {
    std::string text(1, dialect == Dialect::postgresql ? '$' : '?');
    text.append(std::to_string(number));
    return text;
}

std::string typeOf(Dialect dialect, ColumnType type) {
    switch (type) {
        case ColumnType::integer:
            return dialect == Dialect::postgresql ? "BIGINT" : "INTEGER";
        case ColumnType::real:
            return dialect == Dialect::postgresql ? "DOUBLE PRECISION" : "REAL";
        case ColumnType::text:
            return "TEXT";
    }
    return "TEXT";
}

std::string columnList() {
    std::string list;
    for (const Column& column : recordColumns()) {
        if (!list.empty()) {
            list += ", ";
        }
        list += quoted(column.name);
    }
    return list;
}

std::string createRecords(Dialect dialect) {
    std::string statement = "CREATE TABLE IF NOT EXISTS records (";
    for (const Column& column : recordColumns()) {
        statement += quoted(column.name) + " " + typeOf(dialect, column.type);
        const std::string_view name = column.name;
        // The remaining columns accept NULL. The two key columns need the words too, since SQLite
        // lets NULL into the primary key of an ordinary table.
        if (name == "kind" || name == "station" || name == "run_id" || name == "sequence" ||
            name == "started" || name == "result") {
            statement += " NOT NULL";
        }
        statement += ", ";
    }
    // A record sent again (a buffer drained after a lost reply) is the same
    // record, never a second one.
    return statement + "PRIMARY KEY (\"run_id\", \"sequence\"))";
}

}  // namespace

std::vector<std::string> migrationStatements(Dialect dialect, int from) {
    std::vector<std::string> statements;
    if (from < 1) {
        statements.push_back(
            "CREATE TABLE IF NOT EXISTS dualmaster_schema (version INTEGER NOT NULL)");
        statements.push_back(createRecords(dialect));
        // Serves both the highest sequence of a station and the order selectStatement() asks for.
        statements.push_back(
            "CREATE INDEX IF NOT EXISTS records_by_station ON records (\"station\", \"sequence\")");
        statements.push_back(
            "CREATE INDEX IF NOT EXISTS records_by_start ON records (\"started\")");
        // Clearing the table first leaves one version row, even when these statements run a second
        // time.
        statements.push_back("DELETE FROM dualmaster_schema");
        statements.push_back("INSERT INTO dualmaster_schema (version) VALUES (1)");
    }
    return statements;
}

std::string schemaVersionQuery() { return "SELECT max(version) FROM dualmaster_schema"; }

std::string schemaTableExistsQuery(Dialect dialect) {
    if (dialect == Dialect::postgresql) {
        return "SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'dualmaster_schema' "
               "AND schemaname = current_schema()";
    }
    return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
           "'dualmaster_schema'";
}

std::string insertStatement(Dialect dialect) {
    std::string values;
    for (std::size_t i = 1; i <= recordColumns().size(); ++i) {
        if (i > 1) {
            values += ", ";
        }
        values += placeholder(dialect, i);
    }
    return "INSERT INTO records (" + columnList() + ") VALUES (" + values +
           ") ON CONFLICT (\"run_id\", \"sequence\") DO NOTHING";
}

// A station without records gives 0 instead of NULL.
std::string lastSequenceQuery(Dialect dialect) {
    return "SELECT coalesce(max(\"sequence\"), 0) FROM records WHERE \"station\" = " +
           placeholder(dialect, 1);
}

std::string removeStatement(Dialect dialect) {
    return "DELETE FROM records WHERE \"run_id\" = " + placeholder(dialect, 1) +
           " AND \"sequence\" = " + placeholder(dialect, 2);
}

std::string selectStatement(Dialect dialect, bool station, bool since, bool until, bool result) {
    std::string statement = "SELECT " + columnList() + " FROM records";
    std::size_t bound = 0;
    // Numbers go only to the conditions given. With since and result alone the text becomes WHERE
    // "started" >= $1 AND "result" = $2 for PostgreSQL, so the caller must bind just those values,
    // in this order.
    const auto condition = [&](bool given, std::string_view test) {
        if (!given) {
            return;
        }
        statement += bound == 0 ? " WHERE " : " AND ";
        statement += std::string(test) + placeholder(dialect, ++bound);
    };
    condition(station, "\"station\" = ");
    condition(since, "\"started\" >= ");
    // The end is exclusive while the start is inclusive, so two adjoining periods share no record.
    condition(until, "\"started\" < ");
    condition(result, "\"result\" = ");
    return statement + " ORDER BY \"station\", \"sequence\"";
}

}  // namespace dm::records
