/*
 * Stamps each record with the run's identity and next sequence number, then passes it to the sinks
 * in order.
 */
#include "recorder.hpp"

#include <algorithm>

namespace dm::records {

Recorder::Recorder(RunIdentity identity, std::vector<NamedSink> sinks)
    : identity_(std::move(identity)), sinks_(std::move(sinks)) {
    std::int64_t last = 0;
    for (NamedSink& sink : sinks_) {
        // With sinks holding 7 and 9 the run starts at 10; when none holds a record, at 1.
        last = std::max(last, sink.sink->lastSequence(identity_.station));
    }
    nextSequence_ = last + 1;
}

std::optional<RecordLoss> Recorder::keep(Record& record) {
    record.station = identity_.station;
    record.operatorName = identity_.operatorName;
    record.runId = identity_.runId;
    record.profilePath = identity_.profilePath;
    record.profileSha256 = identity_.profileSha256;
    record.programVersion = identity_.programVersion;
    record.sequence = nextSequence_++;
    for (NamedSink& sink : sinks_) {
        if (auto error = sink.sink->write(record)) {
            // Later sinks do not get this record, and its number stays used.
            return RecordLoss{sink.name, std::move(*error)};
        }
    }
    return std::nullopt;
}

void Recorder::finish() {
    for (NamedSink& sink : sinks_) {
        sink.sink->finish();
    }
}

}  // namespace dm::records
