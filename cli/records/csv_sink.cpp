/*
 * Appends records as CSV lines to a report file and finds a station's last sequence by reading
 * that file from its end. The header goes out together with the first record of a file that
 * started empty. For a file that already holds lines, holdsTheseColumns() has to be asked
 * separately, as write() does not check the columns.
 */
#include "csv_sink.hpp"

#include <charconv>

#include "csv_format.hpp"

namespace dm::records {

namespace {

class CsvSink final : public RecordSink {
public:
    explicit CsvSink(std::unique_ptr<ReportFile> file) : file_(std::move(file)) {}

    std::int64_t lastSequence(std::string_view station) override {
        const std::size_t stationColumn = columnIndexOf("station");
        const std::size_t sequenceColumn = columnIndexOf("sequence");
        std::int64_t found = 0;
        file_->readBackwards(
            [&](std::string_view line) {
                const std::vector<std::string> fields = csvFields(line);
                // Returning true reads on to the line before. Lines with another number of columns
                // are passed over, so the fixed indexes stay in range.
                if (fields.size() != recordColumns().size() || fields[stationColumn] != station) {
                    return true;
                }
                const std::string& text = fields[sequenceColumn];
                std::int64_t sequence = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), sequence);
                // The whole field must be a number: 12x is passed over.
                if (error != std::errc{} || end != text.data() + text.size()) {
                    return true;
                }
                found = sequence;
                return false;
            },
            sequenceLookBack);
        return found;
    }

    std::optional<SinkError> write(const Record& record) override {
        std::string lines;
        if (!headerWritten_ && file_->startedEmpty()) {
            lines = csvHeader();
        }
        lines += csvLine(valuesOf(record));
        if (const auto error = file_->appendLine(lines)) {
            return SinkError{error->text + " (" + std::to_string(error->code) + ")"};
        }
        // Set only after a successful append, so the header is tried again with the next record if
        // the first was refused.
        headerWritten_ = true;
        return std::nullopt;
    }

private:
    std::unique_ptr<ReportFile> file_;
    bool headerWritten_ = false;
};

}  // namespace

bool holdsTheseColumns(ReportFile& file) {
    if (file.startedEmpty()) {
        return true;
    }
    const std::string header = csvHeader();
    // Compared with the header's CR but without its LF.
    return file.firstLine(header.size() + 1) == header.substr(0, header.size() - 1);
}

std::unique_ptr<RecordSink> csvSink(std::unique_ptr<ReportFile> file) {
    return std::make_unique<CsvSink>(std::move(file));
}

}  // namespace dm::records
