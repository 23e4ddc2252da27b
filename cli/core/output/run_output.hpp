#pragma once

#include <cstdint>

#include "cli_context.hpp"
#include "session/instrument_runs.hpp"
#include "session/setting_mode_wait.hpp"

namespace dm::cli {

// The version and the ten values for a person: the window's labels in
// Chinese, the profile's keys in English; what the instrument sent escaped.
void printValues(const CliContext& context, const InstrumentValues& instrument);

enum class RunKind { read, write };

// The end of a read or a write for a person, on standard error: what failed
// and how far the write got; the exit code, from the failure's kind.
[[nodiscard]] int reportRun(const CliContext& context, const RunResult& run, RunKind kind);

// The progress line while an instrument is awaited (on a terminal), and a
// trace line whenever the port comes or goes.
[[nodiscard]] WaitProgress showWaiting(const CliContext& context, std::int32_t comNumber);

}  // namespace dm::cli
