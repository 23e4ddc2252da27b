#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "record.hpp"
#include "record_sink.hpp"

namespace dm::records {

// Which records a listing takes; none of a field: any.
struct RecordFilter {
    std::optional<std::string> station;
    std::optional<std::string> since;  // started at or after, RFC 3339 with milliseconds
    std::optional<std::string> until;  // started before
    std::optional<std::string> result;
};

// A database of records, SQLite or PostgreSQL, with the one schema of
// schema.hpp. Used from one thread at a time.
class Database {
public:
    virtual ~Database() = default;
    // The schema made, or brought up to this program's version; refused when
    // a newer program made it.
    [[nodiscard]] virtual std::optional<SinkError> migrate() = 0;
    // One record (recordColumns() order) in a transaction of its own; one
    // already held (the same run id and sequence) is left as it is.
    [[nodiscard]] virtual std::optional<SinkError> insert(const std::vector<Value>& values) = 0;
    [[nodiscard]] virtual std::optional<SinkError> lastSequence(const std::string& station,
                                                                std::int64_t& sequence) = 0;
    // The record of that run and sequence gone, if it was there.
    [[nodiscard]] virtual std::optional<SinkError> remove(const std::string& runId,
                                                          std::int64_t sequence) = 0;
    // The records the filter takes, by station and sequence.
    [[nodiscard]] virtual std::optional<SinkError> select(
        const RecordFilter& filter, const std::function<void(std::vector<Value>)>& row) = 0;
};

// A sink that keeps each record in the database.
[[nodiscard]] std::unique_ptr<RecordSink> databaseSink(std::unique_ptr<Database> database);

}  // namespace dm::records
