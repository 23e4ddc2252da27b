#pragma once

#include <memory>
#include <string>

#include "database.hpp"

namespace dm::records {

struct [[nodiscard]] DatabaseOpen {
    std::unique_ptr<Database> database;  // set when opened and migrated
    std::optional<SinkError> error;
};

// The SQLite file at `path`, made when missing; a link as its name is
// refused. Migrated to this program's schema.
[[nodiscard]] DatabaseOpen openSqliteDatabase(const std::string& path);

}  // namespace dm::records
