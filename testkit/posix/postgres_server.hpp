#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pseudo_terminal.hpp"

namespace dm::records {

// A PostgreSQL server of the test's own: a cluster made with initdb in a
// temporary folder, run by an unprivileged user (nobody, when the test runs
// as root), listening on a Unix socket in that folder only.
class PostgresServer {
public:
    // Why there is no server: its programs are missing (none: they are there).
    static std::optional<std::string> unavailable();

    // `durable`: every commit on the disk (fsync), as a plant's server has
    // it; else faster, for tests.
    explicit PostgresServer(bool durable = false);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Made and started; false with the log in `problem`.
    [[nodiscard]] bool start();
    // A fast shutdown: every connection is cut.
    [[nodiscard]] bool stop();
    const std::string& problem() const { return problem_; }
    // The connection string that reaches it (no password: trust on the socket).
    std::string connection() const;

private:
    [[nodiscard]] bool run(const std::string& command);

    testing_support::TemporaryFolder folder_;
    std::filesystem::path bin_;
    bool durable_ = false;
    bool running_ = false;
    std::string problem_;
};

}  // namespace dm::records
