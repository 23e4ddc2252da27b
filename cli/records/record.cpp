/*
 * Defines the columns of a record and flattens a Record into values in that same order. The two
 * are tied by position only: the table gives names and types, valuesOf() gives the values, and the
 * PostgreSQL reader picks a type by index, so they have to change together. The rest makes the
 * texts records carry, a UTC timestamp and a random run id, and looks up a column by name.
 */
#include "record.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <random>

namespace dm::records {

namespace {

using enum ColumnType;

// Twenty-five single columns, then ten written values, ten read back, and the two summary counts.
// Each group of ten must have as many names as the record's arrays have elements, or every later
// value lands under the wrong name.
constexpr std::array columns = {
    Column{"kind", text},
    Column{"station", text},
    Column{"operator", text},
    Column{"run_id", text},
    Column{"sequence", integer},
    Column{"count", integer},
    Column{"port", text},
    Column{"device", text},
    Column{"device_id", text},
    Column{"started", text},
    Column{"ended", text},
    Column{"seconds", real},
    Column{"profile_path", text},
    Column{"profile_sha256", text},
    Column{"program_version", text},
    Column{"version", text},
    Column{"result", text},
    Column{"failure", text},
    Column{"exit_code", integer},
    Column{"handshake", text},
    Column{"write", text},
    Column{"verify", text},
    Column{"working", text},
    Column{"state", text},
    Column{"reason", text},
    Column{"written_com1_baud", text},
    Column{"written_com1_parity", text},
    Column{"written_com2_baud", text},
    Column{"written_com2_parity", text},
    Column{"written_com3_baud", text},
    Column{"written_com3_parity", text},
    Column{"written_com4_baud", text},
    Column{"written_com4_parity", text},
    Column{"written_timeout", text},
    Column{"written_poll_interval", text},
    Column{"read_com1_baud", text},
    Column{"read_com1_parity", text},
    Column{"read_com2_baud", text},
    Column{"read_com2_parity", text},
    Column{"read_com3_baud", text},
    Column{"read_com3_parity", text},
    Column{"read_com4_baud", text},
    Column{"read_com4_parity", text},
    Column{"read_timeout", text},
    Column{"read_poll_interval", text},
    Column{"configured", integer},
    Column{"failed", integer},
};

// For fields where an empty text means that nothing is known.
Value textOrNone(const std::string& text) { return text.empty() ? Value{} : Value{text}; }

// Unlike textOrNone(), keeps a text that is present but empty as a text.
Value optional(const std::optional<std::string>& text) { return text ? Value{*text} : Value{}; }

Value optional(const std::optional<std::int64_t>& number) {
    return number ? Value{*number} : Value{};
}

}  // namespace

std::span<const Column> recordColumns() { return columns; }

std::string_view kindWord(Record::Kind kind) {
    return kind == Record::Kind::summary ? "summary" : "instrument";
}

std::vector<Value> valuesOf(const Record& record) {
    // The steps and the port mean nothing in a summary: none there.
    const bool instrument = record.kind == Record::Kind::instrument;
    // Gives none for a summary even if the record's field was filled.
    const auto step = [&](const std::string& word) {
        return instrument ? textOrNone(word) : Value{};
    };
    // Matched to the column table by position, so a new entry goes at the same place in both. The
    // compiler does not notice a swap of two entries.
    std::vector<Value> values = {
        std::string(kindWord(record.kind)),
        record.station,
        textOrNone(record.operatorName),
        record.runId,
        record.sequence,
        instrument ? Value{record.count} : Value{},
        step(record.port),
        step(record.device),
        step(record.deviceId),
        record.started,
        record.ended,
        record.seconds,
        record.profilePath,
        record.profileSha256,
        record.programVersion,
        optional(record.version),
        record.result,
        optional(record.failure),
        record.exitCode,
        step(record.handshake),
        step(record.write),
        step(record.verify),
        step(record.working),
        step(record.state),
        optional(record.reason),
    };
    for (const auto& value : record.written) {
        values.push_back(optional(value));
    }
    for (const auto& value : record.readBack) {
        values.push_back(optional(value));
    }
    // Not tied to the kind: they are none whenever the record leaves them unset.
    values.push_back(optional(record.configured));
    values.push_back(optional(record.failed));
    return values;
}

std::string rfc3339Milliseconds(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    // Floor rather than a cast, which rounds toward zero: half a second before 1970 becomes second
    // -1 plus 500 ms, printed as 23:59:59.500, where a cast would leave -500 ms.
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds).count();
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // Starts on the terminator strftime wrote and pads to three digits, so 42 ms gives ".042Z".
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds));
    return text;
}

std::string newRunId() {
    std::random_device source;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // One draw of 32 bits fills four bytes, lowest first; four draws fill all sixteen.
        const std::uint32_t word = source();
        for (std::size_t j = 0; j < 4; ++j) {
            bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
        }
    }
    // Only the upper half of the byte is fixed: 0xab becomes 0x4b. With the two variant bits
    // below, 122 random bits remain.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 0xf];
    }
    return id;
}

std::size_t columnIndexOf(std::string_view name) {
    const auto columns = recordColumns();
    // The name must match exactly, including case.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return i;
        }
    }
    return columns.size();
}

}  // namespace dm::records
