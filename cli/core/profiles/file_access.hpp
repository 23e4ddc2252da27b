#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dm::cli {

// What a path names. Only a regular file is read or written as a profile
// or a report: the others would block (a FIFO), never end (/dev/zero) or
// cannot be read at all (a directory, a socket).
enum class FileKind {
    missing,
    regular,
    directory,
    fifo,
    socket,
    characterDevice,
    blockDevice,
    // A file of the kernel's own file systems (/proc, /sys): regular to look
    // at, but reading it gives no profile and writing it may change the system.
    kernelFile,
    other,
};

#ifndef _WIN32
// Whether an open file lies on a file system of the kernel's own (/proc,
// /sys, debugfs, tracefs, securityfs, the cgroup file systems).
[[nodiscard]] bool onKernelFileSystem(int descriptor);
#endif

// The system's code of an error and its text (UTF-8, in the system's
// language).
struct SystemError {
    int code = 0;
    std::string text;
};

// An errno value and the C library's text of it.
[[nodiscard]] SystemError errnoError(int code);
#ifdef _WIN32
// The calling thread's last error, with the system's text of it turned from
// UTF-16 so that it reads right in any system language.
[[nodiscard]] SystemError lastError();
#endif

// What is at a path, looked at without opening it, so that it never blocks;
// the error when it cannot be looked at. A path through a file that is not
// a directory counts as missing.
struct PathLook {
    FileKind kind = FileKind::missing;
    std::optional<SystemError> error;
};
[[nodiscard]] PathLook lookAt(const std::string& path);

// Bytes read from a file or a stream: at most `limit` + 1 of them, so that
// the caller tells a text of `limit` bytes from a larger one.
struct FileRead {
    enum class Outcome { read, notRegular, cannotOpen, cannotRead };
    Outcome outcome = Outcome::read;
    std::string bytes;
    FileKind kind = FileKind::regular;  // notRegular: what the path names
    SystemError error;                  // cannotOpen, cannotRead
};

// A regular file: looked at first, then opened without blocking and looked
// at again through the open file before a byte is read, so that nothing
// swapped in between is read either.
[[nodiscard]] FileRead readRegularFile(const std::string& path, std::size_t limit);
// A stream to its end, as bytes (binary mode on Windows).
[[nodiscard]] FileRead readStream(std::FILE* stream, std::size_t limit);

// A regular file open for appending; closed with the object.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    // The bytes appended in one write, so that a file cut short by a crash
    // still holds whole lines; the error when they were not.
    [[nodiscard]] virtual std::optional<SystemError> append(std::string_view bytes) = 0;
};

struct [[nodiscard]] AppendOpen {
    std::unique_ptr<AppendFile> file;   // set when opened
    FileKind kind = FileKind::regular;  // what the path named, when not regular
    std::optional<SystemError> error;   // why it could not be opened
};

// A regular file, made when missing, opened without blocking (a FIFO swapped
// in since it was looked at is refused at once instead of waiting for a
// reader) and looked at again through the open file before a byte is
// written.
[[nodiscard]] AppendOpen openForAppending(const std::string& path);

}  // namespace dm::cli
