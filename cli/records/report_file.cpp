/*
 * Appends lines to a report file so that each starts after a whole line, and reads lines back from
 * either end. Opening checks what the path led to and only then wraps the handle in a class, whose
 * constructor cuts off an unfinished last line; the same cut comes before each append. The Windows
 * and POSIX classes follow the same steps with their own system calls. Both lend their size and a
 * read-at-offset function to the shared templates that search for line ends.
 */
#include "report_file.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#endif

namespace dm::records {

namespace {

// Step of the backward search for a line end; it bounds the memory used, not the length of a line.
constexpr std::size_t chunk = 4096;

// The offset just past the last "\n" at or before `end`, given a way to read
// the file at an offset; 0 when no line is whole.
template <typename ReadAt>
std::uint64_t lastWholeLineEnd(std::uint64_t end, const ReadAt& readAt) {
    std::vector<char> buffer(chunk);
    while (end > 0) {
        // Walks back block by block: a file of 10000 bytes without a newline is read from 5904,
        // then from 1808, then from 0 with the 1808 bytes left.
        const std::uint64_t from = end > chunk ? end - chunk : 0;
        const auto size = static_cast<std::size_t>(end - from);
        if (!readAt(buffer.data(), size, from)) {
            return end;  // unreadable: nothing is cut on a guess
        }
        // The base of a reverse iterator is one past the element found, so this points just after
        // the newline. It equals the buffer's start only when there is none, since a newline in
        // the first byte gives start plus one.
        const auto* last = std::find(std::make_reverse_iterator(buffer.data() + size),
                                     std::make_reverse_iterator(buffer.data()), '\n')
                               .base();
        if (last != buffer.data()) {
            return from + static_cast<std::uint64_t>(last - buffer.data());
        }
        end = from;
    }
    return 0;
}

// The first line without its newline. None when the file is empty, the read fails, or no newline
// comes within `limit` bytes; a file that begins with a newline gives an empty text instead.
template <typename ReadAt>
std::optional<std::string> firstLineOf(std::uint64_t size, std::size_t limit,
                                       const ReadAt& readAt) {
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)), '\0');
    if (bytes.empty() || !readAt(bytes.data(), bytes.size(), 0)) {
        return std::nullopt;
    }
    const std::size_t end = bytes.find('\n');
    if (end == std::string::npos) {
        return std::nullopt;
    }
    bytes.resize(end);
    return bytes;
}

// Whole lines before `end`, last first.
template <typename ReadAt>
void linesBackwards(std::uint64_t end, std::size_t limit, const ReadAt& readAt,
                    const std::function<bool(std::string_view)>& take) {
    // At most `limit` bytes are loaded, in one read from the end, so lines further back are not
    // seen.
    const std::uint64_t from = end > limit ? end - limit : 0;
    std::string bytes(static_cast<std::size_t>(end - from), '\0');
    if (bytes.empty() || !readAt(bytes.data(), bytes.size(), from)) {
        return;
    }
    std::string_view rest(bytes);
    // Without this the first search would stop at the final newline and hand `take` an empty line.
    if (rest.ends_with('\n')) {
        rest.remove_suffix(1);
    }
    // "a\nb\nc\n" is handed out as c, b, a. The views point into `bytes`, so `take` must copy what
    // it wants to keep.
    while (!rest.empty()) {
        const std::size_t start = rest.rfind('\n');
        if (start == std::string_view::npos) {
            // The first line is whole only when the file starts here.
            if (from == 0) {
                take(rest);
            }
            return;
        }
        // False from `take` ends the reading, so a caller can stop at the first line that answers
        // its question.
        if (!take(rest.substr(start + 1))) {
            return;
        }
        rest = rest.substr(0, start);
    }
}

}  // namespace

#ifdef _WIN32

namespace {

using cli::lastError;

// Owns the handle and closes it, so it cannot be copied.
class HandleReportFile final : public ReportFile {
public:
    // Set once, after the cut: a file that held nothing but an unfinished line counts as empty
    // too, and later appends do not change the answer.
    explicit HandleReportFile(HANDLE file) : file_(file) { started_ = cutBack() == 0; }
    ~HandleReportFile() override { CloseHandle(file_); }
    HandleReportFile(const HandleReportFile&) = delete;
    HandleReportFile& operator=(const HandleReportFile&) = delete;

    std::optional<SystemError> appendLine(std::string_view line) override {
        const std::uint64_t end = cutBack();
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(end);
        // The position has to be set each time, because the reads in cutBack() move it even though
        // they name their own offset.
        if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) {
            return lastError();
        }
        DWORD written = 0;
        if (!WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size()) {
            // The error is taken before truncateAt(), whose calls can replace the last error. A
            // short write may leave no error code at all and is then reported as a full disk.
            SystemError error = written != line.size() && GetLastError() == 0
                                    ? SystemError{ERROR_HANDLE_DISK_FULL, "the disk is full"}
                                    : lastError();
            truncateAt(end);
            return error;
        }
        // Success is reported only after Windows has been told to write its buffers through to the
        // device.
        if (!FlushFileBuffers(file_)) {
            return lastError();
        }
        return std::nullopt;
    }

    void readBackwards(const std::function<bool(std::string_view)>& take,
                       std::size_t limit) override {
        linesBackwards(size(), limit, readerAt(), take);
    }

    std::optional<std::string> firstLine(std::size_t limit) override {
        return firstLineOf(size(), limit, readerAt());
    }

    bool startedEmpty() const override { return started_; }

private:
    std::function<bool(char*, std::size_t, std::uint64_t)> readerAt() const {
        return [this](char* into, std::size_t size, std::uint64_t at) {
            // The 64-bit offset is split in two halves: 0x100000010 gives Offset 0x10 and
            // OffsetHigh 1.
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            DWORD got = 0;
            // A short read counts as a failure, so the searches never look at bytes that were not
            // filled.
            return ReadFile(file_, into, static_cast<DWORD>(size), &got, &where) && got == size;
        };
    }
    std::uint64_t size() const {
        LARGE_INTEGER size{};
        return GetFileSizeEx(file_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    // SetEndOfFile cuts at the current position, so the position is moved first.
    void truncateAt(std::uint64_t end) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(end);
        if (SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) {
            SetEndOfFile(file_);
        }
    }
    // Returns where the next line starts. For "a\nbc", four bytes long, the last newline ends at
    // 2, so the file is cut to 2 and 2 is returned.
    std::uint64_t cutBack() {
        const std::uint64_t end = size();
        const std::uint64_t whole = lastWholeLineEnd(end, readerAt());
        if (whole != end) {
            truncateAt(whole);
        }
        return whole;
    }

    HANDLE file_;
    bool started_ = false;
};

}  // namespace

// Creates the file if it is missing. Sharing it for reading only keeps other processes from
// opening it for writing meanwhile, so the end found before an append still holds at the write.
ReportFileOpen openReportFile(const std::string& path) {
    ReportFileOpen result;
    // The link itself is opened, never what it points at, and refused below.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.refusal = ReportRefusal::cannotOpen;
        result.error = lastError();
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(file);
    // Tested first, since the attributes read next are those of a file on disk, not of a pipe or
    // console.
    if (type != FILE_TYPE_DISK) {
        result.refusal = ReportRefusal::notRegular;
    } else if (!GetFileInformationByHandle(file, &information)) {
        result.refusal = ReportRefusal::cannotOpen;
        result.error = lastError();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Comes before the directory test, so a link to a directory is reported as a link.
        result.refusal = ReportRefusal::link;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.refusal = ReportRefusal::notRegular;
    }
    if (result.refusal != ReportRefusal::none) {
        CloseHandle(file);
        return result;
    }
    // From here the object closes the handle. Its constructor may shorten the file, so it must not
    // be made before the refusals are settled.
    result.file = std::make_unique<HandleReportFile>(file);
    return result;
}

#else

namespace {

using cli::errnoError;

// Owns the descriptor. It is opened with O_APPEND, so writes go to the end without seeking, and
// pread leaves the file position alone.
class DescriptorReportFile final : public ReportFile {
public:
    explicit DescriptorReportFile(int descriptor) : descriptor_(descriptor) {
        const std::optional<std::uint64_t> end = cutBack();
        // False if the cut failed; true also when the file held only an unfinished line.
        started_ = end && *end == 0;
    }
    ~DescriptorReportFile() override { ::close(descriptor_); }
    DescriptorReportFile(const DescriptorReportFile&) = delete;
    DescriptorReportFile& operator=(const DescriptorReportFile&) = delete;

    std::optional<SystemError> appendLine(std::string_view line) override {
        const std::optional<std::uint64_t> cut = cutBack();
        if (!cut) {
            return errnoError(errno);  // a line glued to a cut one would be lost with it
        }
        const std::uint64_t end = *cut;
        std::string_view rest = line;
        // One write may take only part of the line: of 100 bytes, 60 may go out first and the
        // remaining 40 on the next round. A signal that interrupts the call just repeats it.
        while (!rest.empty()) {
            const ssize_t written = ::write(descriptor_, rest.data(), rest.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // errno is read before cutTo() can change it. A write of zero bytes sets none, so
                // it is reported as no space.
                const SystemError error = errnoError(written < 0 ? errno : ENOSPC);
                // What went out of the line is dropped: the file ends whole.
                // Should that fail too, the next line cuts it back first;
                // the failure said is the write's.
                static_cast<void>(cutTo(end));
                return error;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        // The line counts as kept only once the system says it has reached the device.
        if (::fsync(descriptor_) != 0) {
            return errnoError(errno);
        }
        return std::nullopt;
    }

    void readBackwards(const std::function<bool(std::string_view)>& take,
                       std::size_t limit) override {
        linesBackwards(size(), limit, readerAt(), take);
    }

    std::optional<std::string> firstLine(std::size_t limit) override {
        return firstLineOf(size(), limit, readerAt());
    }

    bool startedEmpty() const override { return started_; }

private:
    std::function<bool(char*, std::size_t, std::uint64_t)> readerAt() const {
        return [this](char* into, std::size_t size, std::uint64_t at) {
            std::size_t filled = 0;
            // pread may return less than asked, so it is repeated from where it stopped. Zero
            // means the file ends sooner than expected, which counts as a failed read.
            while (filled < size) {
                const ssize_t got = ::pread(descriptor_, into + filled, size - filled,
                                            static_cast<off_t>(at + filled));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    return false;
                }
                filled += static_cast<std::size_t>(got);
            }
            return true;
        };
    }
    std::uint64_t size() const {
        struct stat status {};
        return ::fstat(descriptor_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    }
    // Only a cut line's tail goes: another program appending whole lines
    // loses none of them.
    // None when the cut line cannot be dropped (errno says why).
    std::optional<std::uint64_t> cutBack() {
        const std::uint64_t end = size();
        const std::uint64_t whole = lastWholeLineEnd(end, readerAt());
        // An optional is needed because 0 is a valid answer, an empty file, and must differ from a
        // cut that failed.
        if (whole != end && !cutTo(whole)) {
            return std::nullopt;
        }
        return whole;
    }

    [[nodiscard]] bool cutTo(std::uint64_t length) {
        return ::ftruncate(descriptor_, static_cast<off_t>(length)) == 0;
    }

    int descriptor_;
    bool started_ = false;
};

// The first reason that applies is the one reported. It judges the open descriptor rather than the
// path, so the answer holds for the very file that will be written, even if the path is renamed
// meanwhile.
ReportRefusal refusalOf(int descriptor, const struct stat& status) {
    if (cli::onKernelFileSystem(descriptor)) {
        return ReportRefusal::systemFile;
    }
    if (!S_ISREG(status.st_mode)) {
        return ReportRefusal::notRegular;
    }
    // A second name of a file (a hard link another user made in a shared
    // folder to a file of ours) is refused as a symbolic link is.
    if (status.st_nlink > 1) {
        return ReportRefusal::link;
    }
    // Compared with the effective user, whose rights the open itself used.
    if (status.st_uid != ::geteuid()) {
        return ReportRefusal::notOwner;
    }
    // Mode 0644 passes; 0664 is refused for its group write bit.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return ReportRefusal::writableByOthers;
    }
    return ReportRefusal::none;
}

}  // namespace

ReportFileOpen openReportFile(const std::string& path) {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG, which the
    // record's failure reports, instead of the signal killing the program
    // in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
    ReportFileOpen result;
    // O_NOFOLLOW: a link as the last name is refused (ELOOP), whoever made
    // it. O_NONBLOCK: a FIFO opens at once and is refused below.
    const int descriptor =
        ::open(path.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int code = errno;
        result.refusal = code == ELOOP ? ReportRefusal::link : ReportRefusal::cannotOpen;
        result.error = errnoError(code);
        return result;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        result.refusal = ReportRefusal::cannotOpen;
        result.error = errnoError(errno);
    } else {
        result.refusal = refusalOf(descriptor, status);
    }
    // No object owns the descriptor yet, so a refusal has to close it here.
    if (result.refusal != ReportRefusal::none) {
        ::close(descriptor);
        return result;
    }
    // Made only after the checks, because the constructor may cut the file's tail: a refused file
    // keeps its contents.
    result.file = std::make_unique<DescriptorReportFile>(descriptor);
    return result;
}

#endif

}  // namespace dm::records
