// What keeping records costs.
//
// 1. Each sink's write latency: 1000 records of a whole instrument (every
//    field filled) written one after another, each timed from the call to
//    its return (the file fsynced, the transaction committed): p50, p99, max.
//    PostgreSQL is a server of the bench's own on a Unix socket, with fsync
//    on, as a plant's would be.
// 2. A station of 8 ports at the line pace, instruments swapped back to
//    back, with `--db postgresql://...` against the same run without records:
//    instruments a minute, runs alternated.
//
// Usage: records_bench [--quick]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "buffered_sink.hpp"
#include "child_process.hpp"
#include "csv_sink.hpp"
#include "json_lines_sink.hpp"
#include "postgres_database.hpp"
#include "postgres_server.hpp"
#include "pseudo_terminal.hpp"
#include "sqlite_database.hpp"
#include "station_driver.hpp"

namespace dm::records {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The samples come by value, so the sort leaves the caller's order alone. share must lie between 0
// and 1, because it scales the last index.
double percentile(std::vector<double> samples, double share) {
    if (samples.empty()) {
        // Without this, size() - 1 would wrap round to a huge index.
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // The index is cut down to a whole number, with no interpolation: for 1000 samples, 0.5 gives
    // 499, 0.99 gives 989 and 1.0 gives 999, the maximum. An even count therefore yields the lower
    // of its two middle samples.
    const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1));
    return samples[at];
}

// Only the sequence and the count change from one record to the next, so every write carries
// nearly the same amount of data and the latencies of different sinks can be compared.
Record instrumentRecord(std::int64_t sequence) {
    Record record;
    record.station = "line-3";
    record.operatorName = "anna";
    record.runId = "bench";
    record.sequence = sequence;
    record.count = sequence;
    record.port = "COM900";
    record.device = "/dev/ttyUSB0";
    record.started = "2026-12-21T08:02:11.042Z";
    record.ended = "2026-12-21T08:02:13.256Z";
    record.seconds = 2.214;
    record.profilePath = "/srv/line/site-a.json";
    // As long as a real SHA-256 in hexadecimal, 64 characters, so that the field has its usual
    // size.
    record.profileSha256 = std::string(64, 'a');
    record.programVersion = "1.0.0 (0123456789ab)";
    record.version = "V1.00";
    record.result = "ok";
    record.handshake = record.write = record.verify = "ok";
    record.working = "acknowledged";
    record.state = "verified";
    const std::array<std::string, valueCount> values = {"57600", "none",   "19200", "odd", "38400",
                                                        "odd",   "115200", "none",  "300", "200"};
    // What was written and what was read back are the same, in keeping with the "verified" state
    // above.
    for (std::size_t i = 0; i < valueCount; ++i) {
        record.written[i] = values[i];
        record.readBack[i] = values[i];
    }
    return record;
}

// Writes the records one at a time and prints one row of the table. The first error ends the
// measurement with a message in place of the row, so a row always stands for the full number of
// records.
void timeSink(const char* name, RecordSink& sink, int records) {
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(records));
    for (int i = 1; i <= records; ++i) {
        // Built before the clock starts, so that filling the fields is not counted as latency.
        const Record record = instrumentRecord(i);
        const auto started = Clock::now();
        if (const auto error = sink.write(record)) {
            std::printf("%-22s failed: %s\n", name, error->text.c_str());
            return;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::printf("%-22s %8d %9.3f %9.3f %9.3f\n", name, records, percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
}

// The folder is declared before the sinks and each sink has a block of its own, so a sink is
// destroyed before the next one opens and before the folder goes.
void printSinkLatencies(PostgresServer& server, bool quick) {
    const int records = quick ? 200 : 1000;
    testing_support::TemporaryFolder folder;
    std::printf(
        "Record write latency, ms (each write on the disk or committed before it returns)\n");
    std::printf("%-22s %8s %9s %9s %9s\n", "sink", "records", "p50", "p99", "max");
    {
        auto sink = jsonLinesSink(openReportFile((folder.path() / "r.jsonl").string()).file);
        timeSink("JSON lines (--report)", *sink, records);
    }
    {
        auto sink = csvSink(openReportFile((folder.path() / "r.csv").string()).file);
        timeSink("CSV (--report-csv)", *sink, records);
    }
    {
        auto sink =
            databaseSink(openSqliteDatabase((folder.path() / "r.sqlite").string()).database);
        timeSink("SQLite (--db FILE)", *sink, records);
    }
    {
        DatabaseOpen shared = openPostgresDatabase(server.connection());
        if (!shared.database) {
            std::printf("PostgreSQL: %s\n", shared.error->text.c_str());
            return;
        }
        // The sink takes over both databases. shared.database is empty after the move and must not
        // be used again.
        BufferedSink sink(std::move(shared.database),
                          openSqliteDatabase((folder.path() / "buffer.sqlite").string()).database,
                          nullptr);
        timeSink("PostgreSQL (--db pg)", sink, records);
    }
}

// --- 8 ports at the line pace ---------------------------------------------

constexpr int ports = 8;

struct StationFigures {
    double perMinute = 0;
    int missing = 0;
};

// One run in a folder of its own: starts the program on all ports, swaps perPort instruments
// through each, and works out the pace. The environment must be set before the child starts, since
// the child inherits it.
StationFigures runStation(const std::vector<std::string>& recordWords, int perPort) {
    testing_support::TemporaryFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    const auto linkFolder = folder.path() / "dualmaster" / "ports";
    std::filesystem::create_directories(linkFolder);
    const auto profile = folder.path() / "line.json";
    // The stream is a temporary, closed at the end of this statement, so the profile is complete
    // on disk before the program starts.
    std::ofstream(profile) << R"({"com1.baud": 57600, "com2.parity": "odd", "timeout": 300})";
    std::vector<std::string> words{"--lang",         "en",      "provision",
                                   profile.string(), "--ports", bench::portRange(ports),
                                   "--pace",         "line"};
    for (const std::string& word : recordWords) {
        // The caller cannot know this run's folder, so it passes the word BUFFER, which becomes a
        // path here. Each run thus begins with a new buffer file.
        words.push_back(word == "BUFFER" ? (folder.path() / "buffer.sqlite").string() : word);
    }
    e2e::ChildProcess cli(DM_CLI_PATH, words, folder.path() / "cli.err");
    bench::InstrumentLines lines(cli);
    const auto started = Clock::now();
    const int missing =
        bench::swapInstruments(linkFolder, ports, perPort, {"--setting-window", "5"}, lines);
    // Taken before the interrupt, so that shutting the program down does not lower the pace.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    cli.interrupt();
    (void)cli.waitForExit(30s);
    lines.stop();
    // Instruments without a line are left out of the count, but their time is not: 8 ports with 6
    // each and 3 missing, in 120 s, give 45 * 60 / 120 = 22.5 a minute.
    return {(ports * perPort - missing) * 60.0 / seconds, missing};
}

void printStationComparison(PostgresServer& server, bool quick) {
    const int rounds = quick ? 1 : 3;
    const int perPort = quick ? 3 : 6;
    std::vector<double> without;
    std::vector<double> with;
    int missingWithout = 0;
    int missingWith = 0;
    // Each round runs both variants one after the other, so a slow drift of the machine's load
    // falls on both alike.
    for (int round = 0; round < rounds; ++round) {
        const StationFigures plain = runStation({}, perPort);
        const StationFigures recorded =
            runStation({"--db", server.connection(), "--db-buffer", "BUFFER"}, perPort);
        without.push_back(plain.perMinute);
        with.push_back(recorded.perMinute);
        missingWithout += plain.missing;
        missingWith += recorded.missing;
    }
    // The middle of three rounds (index 1), or the only one with --quick. The missing counts are
    // sums over all rounds instead.
    const double plain = percentile(without, 0.5);
    const double recorded = percentile(with, 0.5);
    std::printf("\n%d ports at the line pace, %d instruments a port, median of %d rounds:\n", ports,
                perPort, rounds);
    std::printf("  without records         %6.1f instruments a minute (no line for %d)\n", plain,
                missingWithout);
    std::printf("  with PostgreSQL records %6.1f instruments a minute: %.3f x (no line for %d)\n",
                recorded, recorded / plain, missingWith);
}

}  // namespace
}  // namespace dm::records

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    if (const auto missing = dm::records::PostgresServer::unavailable()) {
        std::printf("%s\n", missing->c_str());
        return 1;
    }
    // Declared here so that it outlives both measurements, which connect to this same server.
    dm::records::PostgresServer server(/*durable=*/true);
    if (!server.start()) {
        std::printf("%s\n", server.problem().c_str());
        return 1;
    }
    dm::records::printSinkLatencies(server, quick);
    dm::records::printStationComparison(server, quick);
    // A sink that failed or an instrument without a line shows only in the printed text; status 1
    // is kept for a server that cannot be had.
    return 0;
}
