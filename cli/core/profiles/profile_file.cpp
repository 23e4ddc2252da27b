/*
 * Loads a profile from a file or standard input, and checks and opens the file a report is
 * appended to. Both halves turn the outcomes of file_access into BilingualText, which holds a
 * message in both languages until a caller picks one. The helpers word the bare cause, and the
 * public functions wrap it once with the path or the mention of standard input. A report path is
 * looked at before it is opened, and the open itself can still refuse it, because the path may
 * change in between.
 */
#include "profiles/profile_file.hpp"

#include "language/messages.hpp"
#include "language/texts.hpp"
#include "profiles/file_access.hpp"

namespace dm::cli {

namespace {

constexpr std::size_t shownPathLength = 200;

// Gives the noun that fills message::notRegularFile. Kinds without a word of their own, later
// additions to FileKind included, fall to the general "special file" wording.
BilingualText wordsFor(FileKind kind) {
    switch (kind) {
        case FileKind::directory:
            return fill(message::directory);
        case FileKind::fifo:
            return fill(message::fifo);
        case FileKind::socket:
            return fill(message::socket);
        case FileKind::characterDevice:
            return fill(message::characterDevice);
        case FileKind::blockDevice:
            return fill(message::blockDevice);
        case FileKind::kernelFile:
            return fill(message::kernelFile);
        default:
            return fill(message::specialFile);
    }
}

BilingualText systemErrorText(const SystemError& error) {
    return fill(message::systemError, error.text, error.code);
}

// Called only when the outcome is not `read`. The default takes each outcome not listed above it
// as a failure while reading, so a new Outcome needs its own case if that wording would mislead.
ProfileResult refusedRead(const FileRead& read) {
    switch (read.outcome) {
        case FileRead::Outcome::notRegular:
            return {std::nullopt, ProfileProblem::notRegularFile,
                    fill(message::notRegularFile, wordsFor(read.kind))};
        case FileRead::Outcome::cannotOpen:
            return {std::nullopt, ProfileProblem::cannotOpen,
                    fill(message::cannotOpen, systemErrorText(read.error))};
        default:
            return {std::nullopt, ProfileProblem::cannotRead,
                    fill(message::cannotRead, systemErrorText(read.error))};
    }
}

// The folder a new file would be made in.
std::string folderOf(const std::string& path) {
#ifdef _WIN32
    const auto separator = path.find_last_of("/\\");
#else
    const auto separator = path.find_last_of('/');
#endif
    if (separator == std::string::npos) {
        // A bare name such as "run.jsonl" is made in the current folder.
        return ".";
    }
    // The root keeps its slash: "/run.jsonl" gives "/", while "/var/log/run.jsonl" gives
    // "/var/log". Cutting at 0 would leave an empty path to look at.
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::optional<BilingualText> folderProblem(const std::string& folder) {
    const PathLook look = lookAt(folder);
    // The error is tested first, so the kind is consulted only when the look itself succeeded.
    if (look.error) {
        return fill(message::cannotCheck, systemErrorText(*look.error));
    }
    if (look.kind == FileKind::missing) {
        return fill(message::folderMissing, shortened(folder, shownPathLength));
    }
    if (look.kind != FileKind::directory) {
        return fill(message::notAFolder, shortened(folder, shownPathLength));
    }
    return std::nullopt;
}

}  // namespace

ProfileResult loadProfile(const std::string& path, std::FILE* standardInput, std::string* source) {
    // Only the exact text "-" means standard input; a file of that name has to be given as "./-".
    const bool fromInput = path == "-";
    const FileRead read = fromInput ? readStream(standardInput, profileSizeLimit)
                                    : readRegularFile(path, profileSizeLimit);
    ProfileResult result =
        read.outcome == FileRead::Outcome::read ? parseProfileJson(read.bytes) : refusedRead(read);
    // The caller's string is written only after a successful parse and keeps its old content on
    // failure.
    if (result.profile && source != nullptr) {
        *source = read.bytes;
    }
    if (!result.profile) {
        result.error =
            fromInput ? fill(message::profileOnStandardInput, result.error)
                      : fill(message::profileFile, shortened(path, shownPathLength), result.error);
    }
    return result;
}

std::optional<BilingualText> checkReportPath(const std::string& path) {
    const PathLook look = lookAt(path);
    std::optional<BilingualText> problem;
    if (look.error) {
        problem = fill(message::cannotCheck, systemErrorText(*look.error));
    } else if (look.kind == FileKind::missing) {
        // A missing file is no problem in itself: what decides is whether its folder exists and is
        // a directory.
        problem = folderProblem(folderOf(path));
    } else if (look.kind != FileKind::regular) {
        problem = fill(message::notRegularFile, wordsFor(look.kind));
    }
    if (!problem) {
        return std::nullopt;
    }
    return fill(message::reportFile, shortened(path, shownPathLength), *problem);
}

ReportOpen openReport(const std::string& path) {
    if (std::optional<BilingualText> problem = checkReportPath(path)) {
        // This text already names the report file, so it is passed on without a second wrapping.
        return {nullptr, std::move(problem)};
    }
    AppendOpen opened = openForAppending(path);
    if (opened.file) {
        return {std::move(opened.file), std::nullopt};
    }
    // No system error here means that the open worked but found something other than a regular
    // file, which is then named by its kind.
    const BilingualText problem = opened.error
                                      ? fill(message::cannotOpen, systemErrorText(*opened.error))
                                      : fill(message::notRegularFile, wordsFor(opened.kind));
    return {nullptr, fill(message::reportFile, shortened(path, shownPathLength), problem)};
}

}  // namespace dm::cli
