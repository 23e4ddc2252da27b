#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/file_access.hpp"

namespace dm::records {

using cli::SystemError;

// A report file of whole lines, appended to by this program. Each line is
// written after the file is cut back to its last whole line (what a crash
// or a full disk left of a line is dropped, so the next line is never glued
// to it) and is on the disk before append() returns.
class ReportFile {
public:
    virtual ~ReportFile() = default;
    // The error when the line is not all on the disk; the file then ends in
    // its last whole line again where the system lets it be cut.
    [[nodiscard]] virtual std::optional<SystemError> appendLine(std::string_view line) = 0;
    // The file's whole lines from its end backwards, each without its "\n",
    // until `take` returns false or `limit` bytes have been looked at.
    virtual void readBackwards(const std::function<bool(std::string_view line)>& take,
                               std::size_t limit) = 0;
    // The file's first line without its "\n", if it is whole within `limit`
    // bytes.
    [[nodiscard]] virtual std::optional<std::string> firstLine(std::size_t limit) = 0;
    // The file held no byte when opened (after the cut-back).
    [[nodiscard]] virtual bool startedEmpty() const = 0;
};

// Why a report file was refused.
enum class ReportRefusal {
    none,
    link,              // the name is a symbolic link (or a junction)
    notRegular,        // a directory, a FIFO, a device
    notOwner,          // another user owns it
    writableByOthers,  // its group or other users may write it
    systemFile,        // a file of /proc: the kernel's, not a report
    cannotOpen,        // `error`
};

struct [[nodiscard]] ReportFileOpen {
    std::unique_ptr<ReportFile> file;
    ReportRefusal refusal = ReportRefusal::none;
    SystemError error;
};

// The report at `path`, made (readable by others, writable by its owner
// alone) when missing. The name is opened without following a link and
// without blocking, and judged through the open file: a link, anything but
// a regular file, a file of another user or one that others may write is
// refused, so a name planted in a shared folder can neither redirect the
// records nor forge them.
[[nodiscard]] ReportFileOpen openReportFile(const std::string& path);

}  // namespace dm::records
