#pragma once

#include <chrono>
#include <string>

#include "record.hpp"
#include "session/provisioning.hpp"

namespace dm::cli {

// The record of one instrument of the line, as every sink keeps it, without
// what the run gives every record (the station, the run, the sequence, the
// profile): `device` is the device behind the port as the platform knows it,
// `reason` is in the language given.
[[nodiscard]] records::Record instrumentRecordOf(const ProvisionRecord& record,
                                                 const std::string& device, Language language,
                                                 const PortFacts& facts);

// What a run did, in all: the last record of a run.
struct RunTotals {
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    int configured = 0;
    int failed = 0;
    int exitCode = 0;
};
[[nodiscard]] records::Record summaryRecordOf(const RunTotals& totals);

}  // namespace dm::cli
