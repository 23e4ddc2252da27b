#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "language/message_format.hpp"
#include "profiles/file_access.hpp"
#include "profiles/profile.hpp"

namespace dm::cli {

// The profile a command names: "-" reads it from `standardInput`, any
// other path from a regular file. A directory, a FIFO, a device or a socket
// is refused by what it is without a byte read and without blocking; no more
// than profileSizeLimit + 1 bytes are ever read. The message names the file.
// `source`, when given, receives the bytes the profile was read from.
[[nodiscard]] ProfileResult loadProfile(const std::string& path, std::FILE* standardInput = stdin,
                                        std::string* source = nullptr);

// Whether a report may be appended to the path: a regular file, or a new
// one in a directory that exists. Looked at without opening it, so that a
// FIFO does not block. The message that names what is wrong, or none.
[[nodiscard]] std::optional<BilingualText> checkReportPath(const std::string& path);

// The report opened for appending: checked as checkReportPath checks it,
// then opened without blocking and checked again through the open file, so
// that nothing swapped in between is written to either.
struct [[nodiscard]] ReportOpen {
    std::unique_ptr<AppendFile> file;
    std::optional<BilingualText> problem;  // set when not opened
};
[[nodiscard]] ReportOpen openReport(const std::string& path);

}  // namespace dm::cli
