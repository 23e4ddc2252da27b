#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "database.hpp"

namespace dm::records {

// What a buffered sink tells a person: the shared database stopped taking
// records (they are kept in the buffer meanwhile), or took those kept.
struct BufferEvent {
    enum class Kind { buffering, sent, stillBuffered };
    Kind kind = Kind::buffering;
    std::int64_t records = 0;  // sent, stillBuffered
    std::string reason;        // buffering: the database's words
};
using BufferEvents = std::function<void(const BufferEvent&)>;

// A shared database (PostgreSQL) with a local one (SQLite) in front of it
// for when it cannot be reached: a record the shared one does not take is
// kept in the buffer, and the buffer is sent, oldest first, before any newer
// record, as soon as the shared one answers again (and when the run ends).
// A record is taken out of the buffer only after the shared one took it; one
// sent twice (a reply lost after its commit) is kept once there, as run id
// and sequence make it the same record. A record is lost only when neither
// takes it: that is write()'s error.
class BufferedSink final : public RecordSink {
public:
    // While buffering, the shared database is tried again at most once each
    // `retryPause`, so that a server that does not answer slows no
    // instrument's record.
    BufferedSink(std::unique_ptr<Database> shared, std::unique_ptr<Database> buffer,
                 BufferEvents events,
                 std::chrono::milliseconds retryPause = std::chrono::milliseconds(1000));

    std::int64_t lastSequence(std::string_view station) override;
    std::optional<SinkError> write(const Record& record) override;
    // The buffer sent, as far as the shared database takes it now; what is
    // left is told as stillBuffered.
    void finish() override;

private:
    // true: nothing is left in the buffer.
    bool drain();
    bool mayTryShared();

    std::unique_ptr<Database> shared_;
    std::unique_ptr<Database> buffer_;
    BufferEvents events_;
    std::chrono::milliseconds retryPause_;
    bool buffering_ = false;
    std::chrono::steady_clock::time_point lastTry_{};
};

}  // namespace dm::records
