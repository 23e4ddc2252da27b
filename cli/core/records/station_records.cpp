/*
 * Opens every place the records of a run go to and joins them into one Recorder. openRecorder goes
 * through the JSON report, the CSV report and the databases in that order; each opener returns
 * either a sink or a worded problem, and the first problem ends the start. Sinks opened by then
 * are owned by the local list and are released on return. A PostgreSQL target is paired with a
 * local SQLite buffer, whose events are reported on the console. Without DM_RECORD_DATABASES any
 * database target is refused.
 */
#include "records/station_records.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "buildinfo/build_info.hpp"
#include "csv_sink.hpp"
#include "json_lines_sink.hpp"
#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/profile_file.hpp"
#include "records/record_messages.hpp"
#include "report_file.hpp"
#include "sha256.hpp"

#ifdef DM_RECORD_DATABASES
#include "buffered_sink.hpp"
#include "postgres_database.hpp"
#include "sqlite_database.hpp"
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dm::cli {

namespace {

constexpr std::size_t shownPathLength = 200;

// Gives the bare cause, without the path, which the caller adds. Whatever is not a named refusal
// is worded as a system error from the text and code in `opened`.
BilingualText refusalText(const records::ReportFileOpen& opened) {
    using records::ReportRefusal;
    switch (opened.refusal) {
        case ReportRefusal::link:
            return fill(message::reportIsLink);
        case ReportRefusal::notOwner:
            return fill(message::reportNotOwned);
        case ReportRefusal::writableByOthers:
            return fill(message::reportWritableByOthers);
        case ReportRefusal::systemFile:
            return fill(message::reportSystemFile);
        case ReportRefusal::notRegular:
            return fill(message::notRegularFile, fill(message::specialFile));
        default:
            return fill(message::cannotOpen,
                        fill(message::systemError, opened.error.text, opened.error.code));
    }
}

// Either `sink` is set, or `problem` says why not; openRecorder tests the sink.
struct SinkOpen {
    std::unique_ptr<records::RecordSink> sink;
    std::optional<BilingualText> problem;
};

// Within this unnamed namespace the name hides the ReportOpen of profiles/profile_file.hpp, which
// holds an AppendFile rather than a records::ReportFile.
struct ReportOpen {
    std::unique_ptr<records::ReportFile> file;
    std::optional<BilingualText> problem;
};

// A report file of either form: looked at first, so that a missing folder
// or a FIFO is named before anything is opened; then opened as
// openReportFile judges it.
ReportOpen openReport(const std::string& path, const Message<2>& naming) {
    // The text from checkReportPath already names the file through message::reportFile; `naming`
    // applies only to refusals of the open below.
    if (std::optional<BilingualText> problem = checkReportPath(path)) {
        return {nullptr, std::move(problem)};
    }
    records::ReportFileOpen opened = records::openReportFile(path);
    if (!opened.file) {
        return {nullptr, fill(naming, shortened(path, shownPathLength), refusalText(opened))};
    }
    return {std::move(opened.file), std::nullopt};
}

SinkOpen openJsonLinesSink(const std::string& path) {
    ReportOpen opened = openReport(path, message::reportFile);
    if (!opened.file) {
        return {nullptr, std::move(opened.problem)};
    }
    return {records::jsonLinesSink(std::move(opened.file)), std::nullopt};
}

// A CSV that holds lines already must hold these columns.
SinkOpen openCsvSink(const std::string& path) {
    ReportOpen opened = openReport(path, message::csvReportFile);
    if (!opened.file) {
        return {nullptr, std::move(opened.problem)};
    }
    // Checked on the file already opened, before it is handed to the sink, so no line is added
    // under columns that differ. On refusal the file is released when `opened` goes out of scope.
    if (!records::holdsTheseColumns(*opened.file)) {
        return {nullptr, fill(message::csvReportFile, shortened(path, shownPathLength),
                              fill(message::csvOtherColumns))};
    }
    return {records::csvSink(std::move(opened.file)), std::nullopt};
}

#ifdef DM_RECORD_DATABASES

// The user's own folder for the buffer: $XDG_STATE_HOME, else
// ~/.local/state; made for the user alone when missing.
std::string defaultBufferPath() {
    std::filesystem::path folder;
    // Only an absolute XDG_STATE_HOME is taken; a relative one would make the place depend on the
    // current folder. An unset, empty or relative value falls through to HOME.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        folder = state;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        folder = std::filesystem::path(home) / ".local" / "state";
    } else {
        folder = ".";
    }
    // The program's own subfolder is what the mode 0700 below applies to; the folder above it
    // keeps its mode.
    folder /= "dualmaster";
    std::error_code ignored;
    // A failure is not reported here: the path is returned all the same, and openDatabaseSink
    // words the problem if the database cannot be opened there.
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    return (folder / "records-buffer.sqlite").string();
}

SinkOpen openDatabaseSink(const CliContext& context, const RecordOptions& options,
                          const std::string& target) {
    // SQLite is written to directly, without a buffer; options.buffer plays no part for it.
    if (!records::isPostgresConnection(target)) {
        records::DatabaseOpen opened = records::openSqliteDatabase(target);
        if (!opened.database) {
            return {nullptr, fill(message::recordsDatabase, shortened(target, shownPathLength),
                                  opened.error->text)};
        }
        return {records::databaseSink(std::move(opened.database)), std::nullopt};
    }
    // From here on only this redacted form goes into messages, since the target itself may carry a
    // password.
    const std::string shown = records::redactedConnection(target);
    // A warning only: the connection is still used as given.
    if (records::carriesPassword(target)) {
        context.console.errorLine(fill(context.language, message::warningLine,
                                       fill(message::passwordOnCommandLine, shown)));
    }
    // Opened before the buffer, so a refused target returns without a buffer folder or file being
    // made.
    records::DatabaseOpen shared = records::openPostgresDatabase(target);
    if (!shared.database) {
        return {nullptr, fill(message::recordsDatabase, shown, shared.error->text)};
    }
    const std::string bufferPath = options.buffer ? *options.buffer : defaultBufferPath();
    records::DatabaseOpen buffer = records::openSqliteDatabase(bufferPath);
    if (!buffer.database) {
        return {nullptr, fill(message::recordsDatabase, shortened(bufferPath, shownPathLength),
                              buffer.error->text)};
    }
    Console& console = context.console;
    const Language language = context.language;
    // The lambda lives on inside the sink after this function returns, so the language and both
    // names are copied. The console is held by reference and must outlive the recorder.
    auto events = [&console, language, shown, bufferPath](const records::BufferEvent& event) {
        switch (event.kind) {
            case records::BufferEvent::Kind::buffering:
                console.errorLine(fill(language, message::warningLine,
                                       fill(message::recordsBuffering, shown, event.reason)));
                return;
            case records::BufferEvent::Kind::sent:
                // Sending the backlog is good news and goes out as a remark, while the other two
                // events are worded as warnings.
                console.errorRemark(fill(language, message::recordsSent, event.records, shown));
                return;
            case records::BufferEvent::Kind::stillBuffered:
                console.errorLine(fill(language, message::warningLine,
                                       fill(message::recordsStillBuffered, event.records,
                                            shortened(bufferPath, shownPathLength), shown)));
                return;
        }
    };
    // The shared database goes first and the buffer second; both have the same type, so swapping
    // them would compile. The sink owns both afterwards.
    return {std::make_unique<records::BufferedSink>(std::move(shared.database),
                                                    std::move(buffer.database), events),
            std::nullopt};
}

#else

SinkOpen openDatabaseSink(const CliContext&, const RecordOptions&, const std::string&) {
    return {nullptr, fill(message::databasesUnavailable)};
}

#endif

// Without database support this is false for each target, so the count in openRecorder stays 0 and
// the refusal comes from openDatabaseSink.
bool isPostgres(const std::string& target) {
#ifdef DM_RECORD_DATABASES
    return records::isPostgresConnection(target);
#else
    (void)target;
    return false;
#endif
}

// Names the sink in the recorder, so a connection string is redacted here as well.
std::string databaseName(const std::string& target) {
#ifdef DM_RECORD_DATABASES
    if (records::isPostgresConnection(target)) {
        return records::redactedConnection(target);
    }
#endif
    return shortened(target, shownPathLength);
}

}  // namespace

std::string hostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // On success `size` has been set to the length without the terminating zero, which is why it
    // can serve as the string's length.
    return GetComputerNameA(name, &size) ? std::string(name, size) : "station";
#else
    char name[256] = {};
    // One byte less than the array is offered, so the last stays zero and the name is terminated
    // even if it was cut short. A failed call or an empty name gives "station".
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "station";
    }
    return name;
#endif
}

RecorderOpen openRecorder(const CliContext& context, const RecordOptions& options) {
    std::vector<records::NamedSink> sinks;
    // The sink is already opened when this runs, as an argument of the call. It is moved into the
    // list under its display name, or its problem is handed back; no value means success.
    const auto add = [&sinks](std::string name, SinkOpen opened) -> std::optional<BilingualText> {
        if (!opened.sink) {
            return std::move(opened.problem);
        }
        sinks.push_back({std::move(name), std::move(opened.sink)});
        return std::nullopt;
    };
    if (options.jsonPath) {
        if (auto problem = add(shortened(*options.jsonPath, shownPathLength),
                               openJsonLinesSink(*options.jsonPath))) {
            return {nullptr, std::move(problem)};
        }
    }
    if (options.csvPath) {
        if (auto problem =
                add(shortened(*options.csvPath, shownPathLength), openCsvSink(*options.csvPath))) {
            return {nullptr, std::move(problem)};
        }
    }
    // Counted before the loop opens any database, so a second PostgreSQL target is refused without
    // connecting to the first. The report files are open by then.
    if (std::ranges::count_if(options.databases, isPostgres) > 1) {
        return {nullptr, fill(message::onePostgresDatabase)};
    }
    for (const std::string& database : options.databases) {
        if (auto problem =
                add(databaseName(database), openDatabaseSink(context, options, database))) {
            return {nullptr, std::move(problem)};
        }
    }
    // The fields are given by position and must follow the order of RunIdentity. The hash is taken
    // over the profile's source, so two contents under the same path can be told apart.
    records::RunIdentity identity{
        options.station.value_or(hostName()),
        options.operatorName,
        records::newRunId(),
        options.profilePath,
        records::sha256Hex(options.profileSource),
        std::string(buildinfo::version) + " (" + std::string(buildinfo::commit) + ")"};
    // The recorder takes over the identity and the sinks. With no option set the list is empty,
    // and a recorder is made all the same.
    return {std::make_unique<records::Recorder>(std::move(identity), std::move(sinks)),
            std::nullopt};
}

}  // namespace dm::cli
