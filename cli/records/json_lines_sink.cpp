/*
 * Appends each record as one JSON object on a line of its own, and finds a station's last sequence
 * by parsing the lines from the file's end. Columns without a value are written as null, so every
 * line has the same keys in the order of recordColumns().
 */
#include "json_lines_sink.hpp"

#include <nlohmann/json.hpp>

namespace dm::records {

namespace {

using Json = nlohmann::ordered_json;

Json jsonOf(const Value& value) {
    return std::visit(
        [](const auto& held) -> Json {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                return nullptr;
            } else {
                return held;
            }
        },
        value);
}

class JsonLinesSink final : public RecordSink {
public:
    explicit JsonLinesSink(std::unique_ptr<ReportFile> file) : file_(std::move(file)) {}

    std::int64_t lastSequence(std::string_view station) override {
        std::int64_t found = 0;
        file_->readBackwards(
            [&](std::string_view line) {
                // Parsed without exceptions: a broken line gives a discarded value, which is no
                // object and is passed over.
                const Json record = Json::parse(line, nullptr, false);
                // The order matters: the key must be known to exist before [] reads it, as a const
                // object cannot add it.
                if (!record.is_object() || record.value("station", "") != station ||
                    !record.contains("sequence") || !record["sequence"].is_number_integer()) {
                    return true;
                }
                found = record["sequence"].get<std::int64_t>();
                return false;
            },
            sequenceLookBack);
        return found;
    }

    std::optional<SinkError> write(const Record& record) override {
        if (const auto error = file_->appendLine(jsonLineOf(record))) {
            return SinkError{error->text + " (" + std::to_string(error->code) + ")"};
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<ReportFile> file_;
};

}  // namespace

std::string jsonLineOf(const Record& record) {
    Json line = Json::object();
    const std::vector<Value> values = valuesOf(record);
    const auto columns = recordColumns();
    // Relies on valuesOf() giving its values in column order.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        line[std::string(columns[i].name)] = jsonOf(values[i]);
    }
    // What the instrument sent is not always UTF-8: replaced, never thrown.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::unique_ptr<RecordSink> jsonLinesSink(std::unique_ptr<ReportFile> file) {
    return std::make_unique<JsonLinesSink>(std::move(file));
}

}  // namespace dm::records
