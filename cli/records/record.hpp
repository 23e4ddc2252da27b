#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "link/parameter_table.hpp"

namespace dm::records {

// One value of a record as every sink stores it: none (JSON null, an empty
// CSV field, SQL NULL), a whole number, a real number or a UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

enum class ColumnType { text, integer, real };

struct Column {
    std::string_view name;
    ColumnType type;
};

// The columns of every record, in order: the JSON keys, the CSV header and
// the database's columns are these names, so that one run reads the same in
// each sink.
[[nodiscard]] std::span<const Column> recordColumns();
// The place of the column of that name; recordColumns().size() for none.
[[nodiscard]] std::size_t columnIndexOf(std::string_view name);
// How far back the last record of a station is looked for in a file sink
// when a run starts, in bytes.
inline constexpr std::size_t sequenceLookBack = std::size_t{1} << 20;

// A record holds one value written and one read back for each parameter.
inline constexpr std::size_t valueCount = parameterCount;

// What one instrument got on the line, or (a summary) what a run did. Texts
// are UTF-8; what an instrument sent is given as it sent it, its controls
// escaped.
struct Record {
    enum class Kind { instrument, summary };
    Kind kind = Kind::instrument;
    std::string station;
    std::string operatorName;  // empty: none given
    std::string runId;
    std::int64_t sequence = 0;  // the station's, across runs
    std::int64_t count = 0;     // the run's own number of the instrument
    std::string port;           // COM name; empty in a summary
    std::string device;         // the device path behind the port, as far as known
    std::string deviceId;       // the device's own identity (a serial number); empty: unknown
    std::string started;        // UTC, RFC 3339 with milliseconds
    std::string ended;
    double seconds = 0;
    std::string profilePath;
    std::string profileSha256;
    std::string programVersion;
    std::optional<std::string> version;  // the instrument's
    std::string result;                  // ok, failed, interrupted
    std::optional<std::string> failure;  // the failure's machine word
    std::int64_t exitCode = 0;
    // Each step's outcome, as machine words.
    std::string handshake;
    std::string write;
    std::string verify;
    std::string working;
    std::string state;  // not_written, written_not_verified, verified
    std::optional<std::string> reason;
    std::array<std::optional<std::string>, valueCount> written;
    std::array<std::optional<std::string>, valueCount> readBack;
    // A summary's counts.
    std::optional<std::int64_t> configured;
    std::optional<std::int64_t> failed;
};

// The record's values, one for each of recordColumns() in that order.
[[nodiscard]] std::vector<Value> valuesOf(const Record& record);

// The kind's word: "instrument" or "summary".
[[nodiscard]] std::string_view kindWord(Record::Kind kind);

// UTC, RFC 3339 with milliseconds: "2026-12-21T08:02:11.042Z".
[[nodiscard]] std::string rfc3339Milliseconds(std::chrono::system_clock::time_point when);

// A random run id (128 bits as a UUID's 36 characters), told from every
// other run of every station.
[[nodiscard]] std::string newRunId();

}  // namespace dm::records
