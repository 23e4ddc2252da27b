/*
 * Writes each record to the shared database, or to the local buffer while buffering_ is set. In
 * that state write() first has to drain the buffer before the shared database gets the new record,
 * which keeps newer records behind those waiting. The constructor and finish() drain as well,
 * whatever the retry pause.
 */
#include "buffered_sink.hpp"

#include <algorithm>

namespace dm::records {

BufferedSink::BufferedSink(std::unique_ptr<Database> shared, std::unique_ptr<Database> buffer,
                           BufferEvents events, std::chrono::milliseconds retryPause)
    : shared_(std::move(shared)),
      buffer_(std::move(buffer)),
      events_(std::move(events)),
      retryPause_(retryPause) {
    // Records a run before this one could not send go first.
    buffering_ = true;
    if (drain()) {
        buffering_ = false;
    }
}

// With 41 in the shared database and 43 in the buffer the answer is 43, so numbers still waiting
// to be sent count as used.
std::int64_t BufferedSink::lastSequence(std::string_view station) {
    std::int64_t shared = 0;
    std::int64_t buffered = 0;
    (void)shared_->lastSequence(std::string(station), shared);
    (void)buffer_->lastSequence(std::string(station), buffered);
    return std::max(shared, buffered);
}

std::optional<SinkError> BufferedSink::write(const Record& record) {
    const std::vector<Value> values = valuesOf(record);
    if (!buffering_ || (mayTryShared() && drain())) {
        const auto refused = shared_->insert(values);
        if (!refused) {
            buffering_ = false;
            return std::nullopt;
        }
        // Told only on the change to buffering; refusals of later tries stay silent.
        if (!buffering_ && events_) {
            events_({BufferEvent::Kind::buffering, 0, refused->text});
        }
        buffering_ = true;
        lastTry_ = std::chrono::steady_clock::now();
    }
    if (auto lost = buffer_->insert(values)) {
        return lost;
    }
    return std::nullopt;
}

bool BufferedSink::mayTryShared() {
    const auto now = std::chrono::steady_clock::now();
    // With a pause of 1000 ms, records 400 and 900 ms after a refusal go straight to the buffer,
    // and one at 1100 ms tries again.
    if (now - lastTry_ < retryPause_) {
        return false;
    }
    lastTry_ = now;
    return true;
}

bool BufferedSink::drain() {
    // Collected first, so that no row is removed while the select is still reading.
    std::vector<std::vector<Value>> kept;
    if (buffer_->select({}, [&kept](std::vector<Value> row) { kept.push_back(std::move(row)); })) {
        return false;
    }
    const std::size_t runId = columnIndexOf("run_id");
    const std::size_t sequence = columnIndexOf("sequence");
    std::int64_t sent = 0;
    bool all = true;
    for (const std::vector<Value>& row : kept) {
        // Stops at the first refusal: of four rows with the third refused, two are told as sent
        // and the result is false.
        if (shared_->insert(row)) {
            all = false;
            break;
        }
        const auto* id = std::get_if<std::string>(&row[runId]);
        const auto* number = std::get_if<std::int64_t>(&row[sequence]);
        // Taken by the shared database: out of the buffer. Should that fail,
        // it is sent again later and kept once.
        if (id != nullptr && number != nullptr) {
            (void)buffer_->remove(*id, *number);
        }
        ++sent;
    }
    if (sent > 0 && events_) {
        events_({BufferEvent::Kind::sent, sent, {}});
    }
    return all;
}

void BufferedSink::finish() {
    if (!buffering_ || drain()) {
        buffering_ = false;
        return;
    }
    std::int64_t left = 0;
    (void)buffer_->select({}, [&left](const std::vector<Value>&) { ++left; });
    if (events_) {
        events_({BufferEvent::Kind::stillBuffered, left, {}});
    }
}

}  // namespace dm::records
