#pragma once

#include <string>

#include "sqlite_database.hpp"

namespace dm::records {

// A PostgreSQL connection string ("postgresql://..." or "host=... dbname=...")
// with its password left out, for every message that names the database.
[[nodiscard]] std::string redactedConnection(const std::string& connection);
// Whether the string itself carries a password (which then shows in the
// process list): libpq would take it from PGPASSWORD or ~/.pgpass instead.
[[nodiscard]] bool carriesPassword(const std::string& connection);
// Whether a --db value names a PostgreSQL database rather than a file.
[[nodiscard]] bool isPostgresConnection(const std::string& value);

// The database the string names, through libpq (which takes a password from
// the string, PGPASSWORD or the password file as it always does); migrated
// to this program's schema. A lost connection is made again at the next
// statement.
[[nodiscard]] DatabaseOpen openPostgresDatabase(const std::string& connection);

}  // namespace dm::records
