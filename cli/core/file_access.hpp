#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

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
    other,
};

// The system's code of an error and its text (UTF-8, in the system's
// language).
struct SystemError {
    int code = 0;
    std::string text;
};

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

}  // namespace dm::cli
