#pragma once

#include <memory>

#include "record_sink.hpp"
#include "report_file.hpp"

namespace dm::records {

// The records as CSV lines in a report file, under a header line of the
// columns that a new file is given first.
[[nodiscard]] std::unique_ptr<RecordSink> csvSink(std::unique_ptr<ReportFile> file);

// Whether a file that holds lines starts with this program's header, so that
// no record is appended under other columns.
[[nodiscard]] bool holdsTheseColumns(ReportFile& file);

}  // namespace dm::records
