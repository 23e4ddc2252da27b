#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_context.hpp"
#include "language/message_format.hpp"
#include "recorder.hpp"

namespace dm::cli {

// Where and as whom `provision` keeps its records, as given.
struct RecordOptions {
    std::optional<std::string> station;   // --station; none: the host's name
    std::string operatorName;             // --operator
    std::optional<std::string> jsonPath;  // --report
    std::optional<std::string> csvPath;   // --report-csv
    // --db FILE | postgresql://..., repeated: a local copy beside the plant's
    // database; one of them PostgreSQL at most.
    std::vector<std::string> databases;
    std::optional<std::string> buffer;  // --db-buffer FILE; none: in the user's state folder
    std::string profilePath;
    std::string profileSource;  // the profile's bytes, for its hash
};

struct [[nodiscard]] RecorderOpen {
    std::unique_ptr<records::Recorder> recorder;  // none: no record is kept (and none asked)
    std::optional<BilingualText> problem;         // a sink that cannot be used
};

// Every sink asked for, opened and checked before the first instrument: a
// report that is a link, a file of another user or one others may write is
// refused with its reason, as is a database that cannot be opened.
[[nodiscard]] RecorderOpen openRecorder(const CliContext& context, const RecordOptions& options);

// The name a station has when none is given: the host's.
[[nodiscard]] std::string hostName();

}  // namespace dm::cli
