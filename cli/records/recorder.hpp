#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record.hpp"
#include "record_sink.hpp"

namespace dm::records {

// What every record of one run carries.
struct RunIdentity {
    std::string station;
    std::string operatorName;
    std::string runId;
    std::string profilePath;
    std::string profileSha256;
    std::string programVersion;
};

// A sink and how a person knows it (a path; a connection without its
// password).
struct NamedSink {
    std::string name;
    std::unique_ptr<RecordSink> sink;
};

struct RecordLoss {
    std::string sink;
    SinkError error;
};

// The run's records into every sink: each given the run's identity and the
// station's next sequence, which goes on from the highest any sink holds,
// so that it survives restarts.
class Recorder {
public:
    Recorder(RunIdentity identity, std::vector<NamedSink> sinks);

    // The record with the identity and sequence filled in, kept in every
    // sink; the first sink that lost it.
    [[nodiscard]] std::optional<RecordLoss> keep(Record& record);
    // The run has ended: each sink sends what it holds back.
    void finish();
    const RunIdentity& identity() const { return identity_; }

private:
    RunIdentity identity_;
    std::vector<NamedSink> sinks_;
    std::int64_t nextSequence_ = 1;
};

}  // namespace dm::records
