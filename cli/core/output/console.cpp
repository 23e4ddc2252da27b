#include "output/console.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace dm::cli {

namespace {
// Up one line per row, to the line's start, and erase to the end of the
// screen; erase to the end of a line. The only sequences the view uses.
std::string cursorUp(std::size_t lines) { return "\x1b[" + std::to_string(lines) + "A\r"; }
constexpr std::string_view eraseDown = "\x1b[J";
constexpr std::string_view eraseLineEnd = "\x1b[K";
}  // namespace

Console::Console(Encoder forPerson, bool errorIsTerminal)
    : forPerson_(std::move(forPerson)), errorIsTerminal_(errorIsTerminal) {}

void Console::printLine(std::string_view utf8) {
    const std::lock_guard held(lock_);
    clearProgressLocked();
    // The line takes the rows' place, and they are drawn again below it, in
    // one write.
    write(stdout, liveErased() + forPerson_(std::string(utf8) + "\n") + liveDrawn());
}

void Console::printJson(std::string_view utf8) {
    const std::lock_guard held(lock_);
    clearProgressLocked();
    write(stdout, utf8);
}

void Console::errorLine(std::string_view utf8) {
    const std::lock_guard held(lock_);
    clearProgressLocked();
    // Standard error may show on the same terminal: the rows go first and
    // come back after the line.
    if (!liveRows_.empty()) {
        write(stdout, liveErased());
    }
    write(stderr, forPerson_(std::string(utf8) + "\n"));
    if (!liveRows_.empty()) {
        write(stdout, liveDrawn());
    }
}

void Console::printRemark(std::string_view utf8) {
    if (!quiet_) {
        printLine(utf8);
    }
}

void Console::errorRemark(std::string_view utf8) {
    if (!quiet_) {
        errorLine(utf8);
    }
}

void Console::progress(std::string_view utf8) {
    const std::lock_guard held(lock_);
    if (!errorIsTerminal_ || quiet_) {
        return;
    }
    // Carriage return, the line, then blanks over whatever a longer one left
    // (no escape sequences: old Windows consoles show them as they are).
    const std::string line = forPerson_(utf8);
    if (progressWidth_ > 0 && line == progressShown_) {
        return;  // redrawn only when it changes
    }
    const std::size_t blanks = progressWidth_ > line.size() ? progressWidth_ - line.size() : 0;
    std::string shown(1, '\r');
    shown.append(line).append(blanks, ' ');
    write(stderr, shown);
    progressWidth_ = line.size();
    progressShown_ = line;
}

void Console::clearProgress() {
    const std::lock_guard held(lock_);
    clearProgressLocked();
}

void Console::clearProgressLocked() {
    if (progressWidth_ > 0) {
        std::string blank(1, '\r');
        blank.append(progressWidth_, ' ').push_back('\r');
        write(stderr, blank);
        progressWidth_ = 0;
    }
}

void Console::allowLiveView(Columns columns, Lines lines) {
    const std::lock_guard held(lock_);
    columns_ = std::move(columns);
    lines_ = std::move(lines);
}

// Quiet leaves the view out with the progress line.
bool Console::liveViewAllowed() const { return static_cast<bool>(columns_) && !quiet_; }

std::size_t Console::liveColumns() const {
    if (!columns_) {
        return 0;
    }
    const std::size_t columns = columns_();
    return columns > 1 ? columns - 1 : 1;
}

std::size_t Console::liveLines() const {
    constexpr std::size_t fewest = 3;
    if (!lines_) {
        return SIZE_MAX;
    }
    const std::size_t lines = lines_();
    return lines > fewest + 2 ? lines - 2 : fewest;
}

void Console::showLive(const std::vector<std::string>& rows) {
    const std::lock_guard held(lock_);
    if (!liveViewAllowed() || rows == liveRows_) {
        return;
    }
    // Over the rows shown, each line erased to its end: no blank flash.
    std::string drawn = liveRows_.empty() ? std::string() : cursorUp(liveRows_.size());
    for (const std::string& row : rows) {
        drawn += forPerson_(row);
        drawn += eraseLineEnd;
        drawn += '\n';
    }
    if (rows.size() < liveRows_.size()) {
        drawn += eraseDown;
    }
    liveRows_ = rows;
    write(stdout, drawn);
}

void Console::endLive() {
    const std::lock_guard held(lock_);
    liveRows_.clear();
}

std::string Console::liveErased() const {
    if (liveRows_.empty()) {
        return {};
    }
    return cursorUp(liveRows_.size()) + std::string(eraseDown);
}

std::string Console::liveDrawn() const {
    std::string drawn;
    for (const std::string& row : liveRows_) {
        drawn += forPerson_(row);
        drawn += '\n';
    }
    return drawn;
}

void Console::printLineWhereItCanBe(std::string_view utf8) {
    bool outputLost = false;
    {
        const std::lock_guard held(lock_);
        outputLost = outputLost_;
    }
    if (outputLost) {
        errorLine(utf8);
    } else {
        printLine(utf8);
    }
}

void Console::watchLoss(std::function<void()> onLoss) {
    const std::lock_guard held(lock_);
    onLoss_ = std::move(onLoss);
}

std::optional<OutputLoss> Console::firstLoss() const {
    const std::lock_guard held(lock_);
    return firstLoss_;
}

bool Console::standardOutputLost() const {
    const std::lock_guard held(lock_);
    return outputLost_;
}

void Console::write(std::FILE* stream, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    // A full disk, a closed descriptor or a reader gone (a broken pipe) shows
    // in the write or, for buffered bytes, in the flush.
    errno = 0;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    const bool flushed = std::fflush(stream) == 0;
    if (!whole || !flushed) {
        noteLoss(stream, errno);
        std::clearerr(stream);
    }
}

void Console::noteLoss(std::FILE* stream, int code) {
    const bool standardOutput = stream == stdout;
    outputLost_ = outputLost_ || standardOutput;
    if (firstLoss_) {
        return;
    }
    firstLoss_ = OutputLoss{standardOutput, code, code != 0 ? std::strerror(code) : std::string()};
    if (onLoss_) {
        onLoss_();
    }
}

}  // namespace dm::cli
