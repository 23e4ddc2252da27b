/*
 * Looks at paths, reads files or streams up to a limit, and opens files for appending, with one
 * half for Windows and one for POSIX systems that answer through the same types. Trouble comes
 * back in the result, as a system error or as a file of the wrong kind. What a path names can
 * change between a look and an open, so reading and appending both ask the opened handle or
 * descriptor what it is before using it. An append file owns its handle and closes it when
 * destroyed.
 */
#include "profiles/file_access.hpp"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#endif

namespace dm::cli {

namespace {

// Starts from a fresh result, so bytes read before the failure are not handed on.
FileRead failed(FileRead::Outcome outcome, SystemError error) {
    FileRead result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

FileRead notRegular(FileKind kind) {
    FileRead result;
    result.outcome = FileRead::Outcome::notRegular;
    result.kind = kind;
    return result;
}

}  // namespace

SystemError errnoError(int code) { return {code, std::generic_category().message(code)}; }

#ifdef _WIN32

// Reads the thread's last error, so it has to run before any other Windows call that may change
// it.
SystemError lastError() {
    const DWORD code = GetLastError();
    wchar_t* wide = nullptr;
    // The system allocates the text and LocalFree releases it below. Inserts are ignored because
    // no arguments are passed for placeholders in the message. Length 0 means there is no text,
    // and the code stands alone.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text;
    if (length > 0) {
        // The first call only measures. The length leaves out the ending null, so the string gets
        // no stray zero byte.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size, nullptr,
                            nullptr);
    }
    LocalFree(wide);
    // System messages tend to end in a full stop and a line break, which would break up the line
    // they are put into.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                             text.back() == ' ')) {
        text.pop_back();
    }
    return {static_cast<int>(code), text};
}

#endif

namespace {

#ifdef _WIN32

// Closes the handle on every way out of a function. Copying is off, as two owners would close the
// same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

FileKind kindOfOpenFile(HANDLE file) {
    switch (GetFileType(file)) {
        case FILE_TYPE_DISK:
            return FileKind::regular;
        case FILE_TYPE_CHAR:
            return FileKind::characterDevice;  // NUL, CON, a serial port
        case FILE_TYPE_PIPE:
            return FileKind::fifo;
        default:
            return FileKind::other;
    }
}

// Opened for reading its data, or (access 0) only to ask what it is.
HANDLE openExisting(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

#else

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// What a mode says a file is (never kernelFile: that takes its file system).
FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::fifo;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::socket;
    }
    if (S_ISCHR(mode)) {
        return FileKind::characterDevice;
    }
    if (S_ISBLK(mode)) {
        return FileKind::blockDevice;
    }
    return FileKind::other;
}

#endif

}  // namespace

#ifdef _WIN32

// Missing without an error means nothing is there; missing with one means the look itself failed,
// for example for want of access.
PathLook lookAt(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return {FileKind::missing, std::nullopt};
        }
        // lastError asks GetLastError again, so the saved code is put back first.
        SetLastError(code);
        return {FileKind::missing, lastError()};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {FileKind::directory, std::nullopt};
    }
    // A device (NUL, CON) has no attributes of its own: its handle tells.
    const Handle file(openExisting(path, 0));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return {FileKind::regular, std::nullopt};  // a file that opening will judge
    }
    return {kindOfOpenFile(file.get()), std::nullopt};
}

FileRead readRegularFile(const std::string& path, std::size_t limit) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return failed(FileRead::Outcome::cannotOpen, lastError());
    }
    // Settled before opening: CreateFile without backup semantics refuses a directory, which would
    // then be reported as cannotOpen instead of by its kind.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return notRegular(FileKind::directory);
    }
    const Handle file(openExisting(path, GENERIC_READ));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return failed(FileRead::Outcome::cannotOpen, lastError());
    }
    if (const FileKind kind = kindOfOpenFile(file.get()); kind != FileKind::regular) {
        return notRegular(kind);
    }
    FileRead result;
    // One byte more than the limit, so the caller can tell a file that is too long: with limit 4,
    // a 4-byte file gives 4 bytes and a 10-byte file gives 5.
    result.bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < result.bytes.size()) {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(result.bytes.size() - filled);
        if (!ReadFile(file.get(), result.bytes.data() + filled, wanted, &got, nullptr)) {
            return failed(FileRead::Outcome::cannotRead, lastError());
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    result.bytes.resize(filled);
    return result;
}

namespace {

// Takes over a handle already known to be valid, so the destructor closes it without a test.
class HandleAppendFile final : public AppendFile {
public:
    explicit HandleAppendFile(HANDLE file) : file_(file) {}
    ~HandleAppendFile() override { CloseHandle(file_); }
    HandleAppendFile(const HandleAppendFile&) = delete;
    HandleAppendFile& operator=(const HandleAppendFile&) = delete;

    std::optional<SystemError> append(std::string_view bytes) override {
        DWORD written = 0;
        if (!WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            return lastError();
        }
        // A short write is not completed: what was written stays in the file and the caller gets
        // an error.
        if (written != bytes.size()) {
            return SystemError{ERROR_HANDLE_DISK_FULL, "the file took only part of the line"};
        }
        return std::nullopt;
    }

private:
    HANDLE file_;
};

}  // namespace

AppendOpen openForAppending(const std::string& path) {
    // FILE_APPEND_DATA alone: every write goes to the end, whoever else
    // appends. A pipe or a device answers at once rather than blocking.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    AppendOpen result;
    if (file == INVALID_HANDLE_VALUE) {
        result.error = lastError();
        return result;
    }
    // Until the append file is made nothing owns the handle, so this way out closes it by hand.
    if (const FileKind kind = kindOfOpenFile(file); kind != FileKind::regular) {
        CloseHandle(file);
        result.kind = kind;
        return result;
    }
    result.file = std::make_unique<HandleAppendFile>(file);
    return result;
}

#else

namespace {

// The file systems of the kernel's own files, whose regular files are no
// files of a person's.
bool isKernelFileSystem([[maybe_unused]] const struct statfs* system) {
#ifdef __linux__
    return system->f_type == PROC_SUPER_MAGIC || system->f_type == SYSFS_MAGIC ||
           system->f_type == DEBUGFS_MAGIC || system->f_type == TRACEFS_MAGIC ||
           system->f_type == SECURITYFS_MAGIC || system->f_type == CGROUP_SUPER_MAGIC ||
           system->f_type == CGROUP2_SUPER_MAGIC;
#else
    return false;
#endif
}

// Without file system information a regular file stays regular. Other kinds are never changed, so
// a directory in /proc is still a directory.
FileKind kindOf(const struct stat& status, const struct statfs* system) {
    const FileKind kind = kindOfMode(status.st_mode);
    return kind == FileKind::regular && system != nullptr && isKernelFileSystem(system)
               ? FileKind::kernelFile
               : kind;
}

}  // namespace

bool onKernelFileSystem(int descriptor) {
    struct statfs system {};
    // A failed query counts as no.
    return ::fstatfs(descriptor, &system) == 0 && isKernelFileSystem(&system);
}

PathLook lookAt(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        const int code = errno;
        // ENOTDIR means an earlier part of the path is a file, as in "a.txt/b", so nothing can be
        // there either. stat follows links, so a link whose target is gone also counts as missing.
        if (code == ENOENT || code == ENOTDIR) {
            return {FileKind::missing, std::nullopt};
        }
        return {FileKind::missing, errnoError(code)};
    }
    struct statfs system {};
    // A failure here is no error of the look: the kind then rests on the mode alone.
    const bool systemKnown = ::statfs(path.c_str(), &system) == 0;
    return {kindOf(status, systemKnown ? &system : nullptr), std::nullopt};
}

FileRead readRegularFile(const std::string& path, std::size_t limit) {
    // Looked at before it is opened: a device is never opened at all.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return failed(FileRead::Outcome::cannotOpen, errnoError(errno));
    }
    // Judged by the mode alone, so regular files under /proc and the like pass and are read.
    if (!S_ISREG(status.st_mode)) {
        return notRegular(kindOfMode(status.st_mode));
    }
    // O_NONBLOCK: a FIFO swapped in since the look opens at once instead of
    // waiting for a writer, and is refused below.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return failed(FileRead::Outcome::cannotOpen, errnoError(errno));
    }
    // Asks about the opened file, not the path, which may by now name something else.
    if (::fstat(file.get(), &status) != 0) {
        return failed(FileRead::Outcome::cannotRead, errnoError(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return notRegular(kindOfMode(status.st_mode));
    }
    FileRead result;
    result.bytes.resize(limit + 1);
    std::size_t filled = 0;
    // Reads on until end of file or a full buffer instead of trusting the size from fstat, which
    // files under /proc often give as 0.
    while (filled < result.bytes.size()) {
        const ssize_t got =
            ::read(file.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failed(FileRead::Outcome::cannotRead, errnoError(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    result.bytes.resize(filled);
    return result;
}

namespace {

class DescriptorAppendFile final : public AppendFile {
public:
    explicit DescriptorAppendFile(int descriptor) : descriptor_(descriptor) {}
    ~DescriptorAppendFile() override { ::close(descriptor_); }
    DescriptorAppendFile(const DescriptorAppendFile&) = delete;
    DescriptorAppendFile& operator=(const DescriptorAppendFile&) = delete;

    std::optional<SystemError> append(std::string_view bytes) override {
        for (;;) {
            // One call carries the whole text. With O_APPEND the system moves to the end and
            // writes in one step, so on a local file system several writers do not overwrite each
            // other.
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                return errnoError(errno);
            }
            // A short count is reported as a full disk. The part written stays in the file;
            // writing the rest in a second call could let another writer's line in between.
            if (static_cast<std::size_t>(written) != bytes.size()) {
                return errnoError(ENOSPC);
            }
            return std::nullopt;
        }
    }

private:
    int descriptor_;
};

}  // namespace

AppendOpen openForAppending(const std::string& path) {
    AppendOpen result;
    // O_NONBLOCK: a FIFO without a reader fails with ENXIO instead of
    // waiting for one; on a regular file it changes nothing.
    const int descriptor = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        result.error = errnoError(errno);
        return result;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // Taken before close, which may change errno.
        result.error = errnoError(errno);
        ::close(descriptor);
        return result;
    }
    struct statfs system {};
    const bool systemKnown = ::fstatfs(descriptor, &system) == 0;
    // Kernel files are refused here as well, although their mode says regular.
    if (const FileKind kind = kindOf(status, systemKnown ? &system : nullptr);
        kind != FileKind::regular) {
        result.kind = kind;
        ::close(descriptor);
        return result;
    }
    result.file = std::make_unique<DescriptorAppendFile>(descriptor);
    return result;
}

#endif

// Reads until the limit is passed or the stream ends, and leaves the stream open for its owner.
FileRead readStream(std::FILE* stream, std::size_t limit) {
#ifdef _WIN32
    // In text mode Windows would turn CR LF into LF and take Ctrl-Z for the end of the input. The
    // stream stays binary after the call.
    _setmode(_fileno(stream), _O_BINARY);
#endif
    FileRead result;
    result.bytes.resize(limit + 1);
    std::size_t filled = 0;
    while (filled < result.bytes.size()) {
        const std::size_t got =
            std::fread(result.bytes.data() + filled, 1, result.bytes.size() - filled, stream);
        filled += got;
        if (got == 0) {
            break;
        }
    }
    // fread returns 0 both at the end and on an error, and the stream's flag tells them apart.
    if (std::ferror(stream) != 0) {
        return failed(FileRead::Outcome::cannotRead, errnoError(errno));
    }
    result.bytes.resize(filled);
    return result;
}

}  // namespace dm::cli
