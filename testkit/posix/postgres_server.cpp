/*
 * Runs a throwaway PostgreSQL cluster by building shell command lines for `initdb` and `pg_ctl`.
 * `start` creates the cluster if needed and launches it, `stop` shuts it down, and both go through
 * `run`, which leaves the output of a failed command in `problem_`. Callers check `unavailable`
 * first, since construction succeeds even without installed programs.
 */
#include "postgres_server.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dm::records {

namespace {

namespace fs = std::filesystem;

// The newest server Debian installed.
std::optional<fs::path> serverPrograms() {
    std::optional<fs::path> newest;
    std::error_code error;
    // With `error` passed, a missing directory gives an empty loop, hence no result, instead of an
    // exception.
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = version.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") &&
            (!newest || bin > *newest)) {
            newest = bin;
        }
    }
    return newest;
}

bool asRoot() { return ::geteuid() == 0; }

}  // namespace

std::optional<std::string> PostgresServer::unavailable() {
    if (!serverPrograms()) {
        return "no PostgreSQL server in /usr/lib/postgresql/*/bin "
               "(scripts/install-deps.sh database)";
    }
    return std::nullopt;
}

PostgresServer::PostgresServer(bool durable)
    : bin_(serverPrograms().value_or(fs::path())), durable_(durable) {}

PostgresServer::~PostgresServer() {
    // This runs before `folder_` is destroyed, so the server stops before its files are removed.
    if (running_) {
        (void)stop();
    }
}

// The paths are Debian's programs and the test's own folder (mkdtemp's
// letters and digits): nothing in them a shell would read.
bool PostgresServer::run(const std::string& command) {
    // `command` sits inside single quotes, so it may hold double quotes but no single ones.
    const std::string asUser =
        asRoot() ? "runuser -u nobody -- sh -c '" + command + "'" : "sh -c '" + command + "'";
    const std::string log = (folder_.path() / "commands.log").string();
    if (std::system((asUser + " >>" + log + " 2>&1").c_str()) == 0) {
        return true;
    }
    // The log is appended to, so the text also holds the output of earlier commands.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    problem_ = command + ":\n" + text.str();
    return false;
}

bool PostgresServer::start() {
    const std::string folder = folder_.path().string();
    if (asRoot() && ::chown(folder.c_str(), 65534, 65534) != 0) {
        problem_ = "the folder could not be given to nobody";
        return false;
    }
    // An existing `data` is kept, so a start after `stop` finds the same databases.
    if (!fs::exists(folder_.path() / "data") &&
        !run((bin_ / "initdb").string() + " -D " + folder +
             "/data -U dm --auth=trust --no-sync -E UTF8 --locale=C.UTF-8")) {
        return false;
    }
    running_ = run((bin_ / "pg_ctl").string() + " -D " + folder + "/data -l " + folder +
                   "/server.log -w -t 60 -o \"-k " + folder +
                   " -c listen_addresses=" + (durable_ ? "" : " -c fsync=off") + "\" start");
    return running_;
}

bool PostgresServer::stop() {
    // Cleared first, so the destructor does not retry a failed stop.
    running_ = false;
    return run((bin_ / "pg_ctl").string() + " -D " + folder_.path().string() +
               "/data -m fast -w -t 60 stop");
}

std::string PostgresServer::connection() const {
    // libpq takes a host starting with a slash as the socket's directory, the one `start` passes
    // with `-k`.
    return "host=" + folder_.path().string() + " user=dm dbname=postgres";
}

}  // namespace dm::records
