#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace dm::cli {

// Where the program's output goes. Texts for a person are UTF-8 here and
// are turned into the terminal's encoding by `forPerson` (the identity on
// Linux, the console's code page on Windows); machine-readable output (JSON)
// goes out as UTF-8 bytes on every platform.
class Console {
public:
    using Encoder = std::function<std::string(std::string_view utf8)>;

    Console(Encoder forPerson, bool errorIsTerminal);

    void printLine(std::string_view utf8);  // standard output, for a person
    void printJson(std::string_view utf8);  // standard output, as it is
    void errorLine(std::string_view utf8);  // standard error
    // A progress line that overwrites itself, only when standard error is a
    // terminal; clearProgress removes it before other output.
    void progress(std::string_view utf8);
    void clearProgress();

    // --quiet: only a command's results and its errors. Remarks around them
    // (what a write confirms, each instrument of the line, notes) and the
    // progress line are left out.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }
    void printRemark(std::string_view utf8);  // standard output, unless quiet
    void errorRemark(std::string_view utf8);  // standard error, unless quiet

private:
    void write(std::FILE* stream, std::string_view bytes);

    Encoder forPerson_;
    bool errorIsTerminal_;
    bool quiet_ = false;
    std::size_t progressWidth_ = 0;
    std::string progressShown_;  // bytes of the progress line shown, 0: none
};

}  // namespace dm::cli
