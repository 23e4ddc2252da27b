#pragma once

#include <memory>

#include "record_sink.hpp"
#include "report_file.hpp"

namespace dm::records {

// One JSON object a line: the columns as keys, in their order; what has no
// value is null.
[[nodiscard]] std::string jsonLineOf(const Record& record);

// The records as JSON lines in a report file.
[[nodiscard]] std::unique_ptr<RecordSink> jsonLinesSink(std::unique_ptr<ReportFile> file);

}  // namespace dm::records
