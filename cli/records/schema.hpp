#pragma once

#include <string>
#include <vector>

namespace dm::records {

// The version of the records' schema this program makes and reads; kept in
// the database's table dualmaster_schema. A database of an older version is
// brought up to it step by step; one of a newer version is refused.
inline constexpr int schemaVersion = 1;

enum class Dialect { sqlite, postgresql };

// The statements that take a database from `from` to schemaVersion, in
// order, the version's own row included.
[[nodiscard]] std::vector<std::string> migrationStatements(Dialect dialect, int from);
// The version a database holds: a statement giving one row and column.
[[nodiscard]] std::string schemaVersionQuery();
[[nodiscard]] std::string schemaTableExistsQuery(Dialect dialect);

// One record: its values bound to the placeholders in recordColumns()
// order, a record already held left alone.
[[nodiscard]] std::string insertStatement(Dialect dialect);
// The highest sequence of the station bound to the one placeholder.
[[nodiscard]] std::string lastSequenceQuery(Dialect dialect);
// The record of the run id and sequence bound to the two placeholders.
[[nodiscard]] std::string removeStatement(Dialect dialect);
// The records of a filter: each condition given adds its placeholder, in the
// order station, since, until, result.
[[nodiscard]] std::string selectStatement(Dialect dialect, bool station, bool since, bool until,
                                          bool result);

}  // namespace dm::records
