#pragma once

#include <optional>
#include <string>

#include "cli_context.hpp"
#include "database.hpp"
#include "language/message_format.hpp"

namespace dm::cli {

// What `records` is asked for: the database and the filter, each value
// checked (the times in the records' own form).
struct RecordsQuery {
    std::string database;
    records::RecordFilter filter;
    bool csv = false;
};

// A time given to --since or --until, UTC: "2026-12-21", "2026-12-21T08:00",
// "2026-12-21T08:00:05" or with milliseconds, with a "Z" or without, as the
// records write it ("2026-12-21T08:00:05.000Z"); none when it is not one.
[[nodiscard]] std::optional<std::string> recordTimeOf(std::string_view text);

// The records the filter takes, by station and sequence: one line each for
// a person, or CSV with the header of the report's CSV. Gives the exit code.
[[nodiscard]] int runRecords(const CliContext& context, const RecordsQuery& query);

}  // namespace dm::cli
