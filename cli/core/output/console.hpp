#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm::cli {

// Where the program's output goes. Texts for a person are UTF-8 here and
// are turned into the terminal's encoding by `forPerson` (the identity on
// Linux, the console's code page on Windows); machine-readable output (JSON)
// goes out as UTF-8 bytes on every platform. Every line is written whole, and
// the console may be used from several threads at once.
// A write to standard output or standard error that did not go out whole:
// which stream, and the system's words for why.
struct OutputLoss {
    bool standardOutput = true;  // false: standard error
    int code = 0;
    std::string text;
};

class Console {
public:
    using Encoder = std::function<std::string(std::string_view utf8)>;
    // The width of the terminal in columns, asked at each redraw.
    using Columns = std::function<std::size_t()>;
    // The height of the terminal in lines, asked at each redraw.
    using Lines = std::function<std::size_t()>;

    Console(Encoder forPerson, bool errorIsTerminal);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void printLine(std::string_view utf8);  // standard output, for a person
    void printJson(std::string_view utf8);  // standard output, as it is
    void errorLine(std::string_view utf8);  // standard error
    // A progress line that overwrites itself, only when standard error is a
    // terminal; clearProgress removes it before other output.
    void progress(std::string_view utf8);
    void clearProgress();

    // Standard output is a terminal that takes the few ANSI sequences of the
    // live view (cursor up, erase): a Linux terminal, a Windows 10 console
    // once its virtual-terminal mode is on. Without that, no live view.
    void allowLiveView(Columns columns, Lines lines = nullptr);
    [[nodiscard]] bool liveViewAllowed() const;
    // The columns a live row may take (one less than the terminal's, so that
    // no row wraps), 0 without a live view.
    [[nodiscard]] std::size_t liveColumns() const;
    // The lines the live rows may take: the terminal's but two, so that the
    // lines printed above stay in sight (never fewer than three); the most
    // there is when the height is not known.
    [[nodiscard]] std::size_t liveLines() const;
    // Rows kept at the foot of standard output and redrawn in place; every
    // line printed meanwhile goes above them. Rows no wider than liveColumns.
    void showLive(const std::vector<std::string>& rows);
    // The rows stay as they were last drawn; what follows goes below them.
    void endLive();

    // --quiet: only a command's results and its errors. Remarks around them
    // (what a write confirms, each instrument of the line, notes) and the
    // progress line are left out.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }
    void printRemark(std::string_view utf8);  // standard output, unless quiet
    void errorRemark(std::string_view utf8);  // standard error, unless quiet
    // A line for a person that belongs on standard output (a summary), on
    // standard error once standard output has failed: it is said where it can be.
    void printLineWhereItCanBe(std::string_view utf8);

    // Every write is checked: the first that fails is kept, and `onLoss` is
    // told of it once (a production line stops there). Told on the thread that
    // wrote, with the console's lock held: it may only set a flag.
    void watchLoss(std::function<void()> onLoss);
    [[nodiscard]] std::optional<OutputLoss> firstLoss() const;
    [[nodiscard]] bool standardOutputLost() const;

private:
    void write(std::FILE* stream, std::string_view bytes);
    void noteLoss(std::FILE* stream, int code);
    void clearProgressLocked();
    // The sequences that take the live rows off, and that draw them again.
    std::string liveErased() const;
    std::string liveDrawn() const;

    mutable std::mutex lock_;
    Encoder forPerson_;
    bool errorIsTerminal_;
    bool quiet_ = false;
    std::size_t progressWidth_ = 0;
    std::string progressShown_;  // bytes of the progress line shown, 0: none
    Columns columns_;
    Lines lines_;
    std::vector<std::string> liveRows_;  // shown now; empty: none
    std::function<void()> onLoss_;
    std::optional<OutputLoss> firstLoss_;
    bool outputLost_ = false;
};

}  // namespace dm::cli
