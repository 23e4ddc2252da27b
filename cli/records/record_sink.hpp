#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record.hpp"

namespace dm::records {

// Why a record did not reach a sink, for a person: the sink, and the
// system's or the database's own words (a connection's password never in
// them).
struct SinkError {
    std::string text;
};

// One place records are kept: a file of JSON lines or CSV, a database.
// A sink is used from one thread at a time.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // The highest sequence the sink holds of `station`; 0 when none.
    [[nodiscard]] virtual std::int64_t lastSequence(std::string_view station) = 0;
    // The record kept whole, or the error; a record already kept (the same
    // run id and sequence) is not kept twice.
    [[nodiscard]] virtual std::optional<SinkError> write(const Record& record) = 0;
    // The run has ended: what the sink still holds back is sent.
    virtual void finish() {}
};

}  // namespace dm::records
