/*
 * Writes the program's lines to standard output and standard error, with a progress line on
 * standard error that is redrawn in place. Each printed line first wipes the progress line. Text
 * for a person goes through the encoder, while JSON goes out unchanged and without an added line
 * end.
 */
#include "console.hpp"

namespace dm::cli {

Console::Console(Encoder forPerson, bool errorIsTerminal)
    : forPerson_(std::move(forPerson)), errorIsTerminal_(errorIsTerminal) {}

void Console::printLine(std::string_view utf8) {
    clearProgress();
    write(stdout, forPerson_(std::string(utf8) + "\n"));
}

void Console::printJson(std::string_view utf8) {
    clearProgress();
    write(stdout, utf8);
}

void Console::errorLine(std::string_view utf8) {
    clearProgress();
    write(stderr, forPerson_(std::string(utf8) + "\n"));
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
    if (!errorIsTerminal_ || quiet_) {
        return;
    }
    // Carriage return, the line, then blanks over whatever a longer one left
    // (no escape sequences: old Windows consoles show them as they are).
    const std::string line = forPerson_(utf8);
    if (progressWidth_ > 0 && line == progressShown_) {
        return;  // redrawn only when it changes
    }
    // Widths are counted in encoded bytes: after a 12-byte line, a 9-byte one is followed by 3
    // blanks.
    const std::size_t blanks = progressWidth_ > line.size() ? progressWidth_ - line.size() : 0;
    std::string shown(1, '\r');
    shown.append(line).append(blanks, ' ');
    write(stderr, shown);
    progressWidth_ = line.size();
    progressShown_ = line;
}

void Console::clearProgress() {
    if (progressWidth_ > 0) {
        std::string blank(1, '\r');
        blank.append(progressWidth_, ' ').push_back('\r');
        write(stderr, blank);
        // Zero means that no progress line is on screen, so the next progress() draws even a text
        // equal to progressShown_.
        progressWidth_ = 0;
    }
}

void Console::write(std::FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace dm::cli
