/*
 * Lists the records of a database for a person or as CSV, and brings times typed by a user into
 * the one form the records use. runRecords opens the database, then lets select hand over one row
 * at a time, which is printed at once instead of being collected. The database part is built only
 * with DM_RECORD_DATABASES; otherwise the same function just reports that databases are
 * unavailable. recordTimeOf exists in both builds.
 */
#include "records/records_command.hpp"

#include <cctype>

#include "csv_format.hpp"
#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/file_access.hpp"
#include "records/record_messages.hpp"

#ifdef DM_RECORD_DATABASES
#include "postgres_database.hpp"
#include "sqlite_database.hpp"
#endif

namespace dm::cli {

namespace {

// Also false when the text is too short, so a true result lets the caller read the positions it
// covered.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + count; ++i) {
        // The cast matters: isdigit is undefined for a negative char, which UTF-8 bytes can be.
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

#ifdef DM_RECORD_DATABASES

// Strings are escaped because the line goes to a terminal. A value that is neither text nor
// integer shows as "-", which keeps the fields of the line countable.
std::string textOf(const records::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return withControlsEscaped(*text);
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return "-";
}

// For a person: the station's sequence, when, where, what came of it.
std::string personLine(const std::vector<records::Value>& values) {
    std::string line;
    for (const std::string_view name :
         {"station", "sequence", "started", "kind", "port", "version", "result", "failure"}) {
        if (!line.empty()) {
            line += "  ";
        }
        // The columns are looked up by name, so the order here is independent of the order in the
        // row.
        line += textOf(values[records::columnIndexOf(name)]);
    }
    return line;
}

// A listing makes no database: a file that is not there is named so.
records::DatabaseOpen openDatabase(const std::string& target) {
    if (records::isPostgresConnection(target)) {
        return records::openPostgresDatabase(target);
    }
    // Tested for a file only; a connection string has returned already and is never looked up as a
    // path.
    if (lookAt(target).kind == FileKind::missing) {
        return {nullptr, records::SinkError{target + ": no such file"}};
    }
    return records::openSqliteDatabase(target);
}

std::string shownName(const std::string& target) {
    return records::isPostgresConnection(target) ? records::redactedConnection(target)
                                                 : shortened(target, 200);
}

#endif

}  // namespace

// Fills in what is left out, so each accepted text comes back in the same full length:
// "2026-12-21" gives "2026-12-21T00:00:00.000Z". Traced for "2026-12-21 08:00:05Z": the Z is
// dropped, the clock becomes "T08:00", the rest ":05" gives the seconds, and ".000" is added.
std::optional<std::string> recordTimeOf(std::string_view text) {
    if (text.ends_with('Z')) {
        text.remove_suffix(1);
    }
    // YYYY-MM-DD, then THH:MM, :SS and .mmm, each optional after the one before.
    if (!digitsAt(text, 0, 4) || text.size() < 10 || text[4] != '-' || !digitsAt(text, 5, 2) ||
        text[7] != '-' || !digitsAt(text, 8, 2)) {
        return std::nullopt;
    }
    std::string time(text.substr(0, 10));
    std::string_view rest = text.substr(10);
    std::string clock = "T00:00";
    if (!rest.empty()) {
        // The length is tested before rest[3] is read. A space is accepted in place of the T and
        // replaced by it below.
        if ((rest[0] != 'T' && rest[0] != ' ') || !digitsAt(rest, 1, 2) || rest.size() < 6 ||
            rest[3] != ':' || !digitsAt(rest, 4, 2)) {
            return std::nullopt;
        }
        clock = "T" + std::string(rest.substr(1, 5));
        rest = rest.substr(6);
    }
    std::string seconds = ":00";
    if (!rest.empty()) {
        // Passing digitsAt means at least three characters are there, so both substr calls below
        // stay in range.
        if (rest[0] != ':' || !digitsAt(rest, 1, 2)) {
            return std::nullopt;
        }
        seconds = std::string(rest.substr(0, 3));
        rest = rest.substr(3);
    }
    std::string fraction = ".000";
    if (!rest.empty()) {
        // The length must be exactly four: ".5" is refused, and so is anything after the
        // milliseconds.
        if (rest.size() != 4 || rest[0] != '.' || !digitsAt(rest, 1, 3)) {
            return std::nullopt;
        }
        fraction = std::string(rest);
    }
    return time + clock + seconds + fraction + "Z";
}

#ifdef DM_RECORD_DATABASES

int runRecords(const CliContext& context, const RecordsQuery& query) {
    Console& console = context.console;
    records::DatabaseOpen opened = openDatabase(query.database);
    if (!opened.database) {
        console.errorLine(
            fill(context.language, message::errorLine,
                 fill(message::recordsDatabase, shownName(query.database), opened.error->text)));
        return toInt(ExitCode::badUsage);
    }
    if (query.csv) {
        // Printed once the database is open and before any row, so a result without records still
        // has its header.
        console.printJson(records::csvHeader());
    }
    const auto failed =
        opened.database->select(query.filter, [&](const std::vector<records::Value>& values) {
            if (query.csv) {
                console.printJson(records::csvLine(values));
            } else {
                console.printLine(personLine(values));
            }
        });
    // Rows handed over before the failure are already printed, so only the exit code and the error
    // line tell that a listing is incomplete.
    if (failed) {
        console.errorLine(
            fill(context.language, message::errorLine,
                 fill(message::recordsDatabase, shownName(query.database), failed->text)));
        return toInt(ExitCode::badUsage);
    }
    return toInt(ExitCode::done);
}

#else

int runRecords(const CliContext& context, const RecordsQuery&) {
    context.console.errorLine(
        fill(context.language, message::errorLine, fill(message::databasesUnavailable)));
    return toInt(ExitCode::badUsage);
}

#endif

}  // namespace dm::cli
