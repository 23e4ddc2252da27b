/*
 * Passes records on to a Database, each as one insert, whose error becomes the result of write().
 */
#include <memory>

#include "database.hpp"

namespace dm::records {

namespace {

class DatabaseSink final : public RecordSink {
public:
    explicit DatabaseSink(std::unique_ptr<Database> database) : database_(std::move(database)) {}

    // An error is dropped here, as the interface has no way to return one; the count starts from
    // 0.
    std::int64_t lastSequence(std::string_view station) override {
        std::int64_t sequence = 0;
        (void)database_->lastSequence(std::string(station), sequence);
        return sequence;
    }

    std::optional<SinkError> write(const Record& record) override {
        return database_->insert(valuesOf(record));
    }

private:
    std::unique_ptr<Database> database_;
};

}  // namespace

std::unique_ptr<RecordSink> databaseSink(std::unique_ptr<Database> database) {
    return std::make_unique<DatabaseSink>(std::move(database));
}

}  // namespace dm::records
