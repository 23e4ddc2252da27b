/*
 * Starts the instrument program and reads its output until it prints "ready", the output ends or a
 * line takes over 30 seconds. Its log is the child's standard error, reread from the file on each
 * call.
 */
#include "virtual_instrument.hpp"

#include <fstream>
#include <sstream>

namespace dm::e2e {

VirtualInstrument::VirtualInstrument(const std::filesystem::path& linkFolder,
                                     std::vector<std::string> options, std::int32_t linkNumber)
    : linkNumber_(linkNumber),
      logFile_(linkFolder.parent_path() /
               ("instrument-com" + std::to_string(linkNumber) + ".log")) {
    options.insert(options.end(),
                   {"--link-dir", linkFolder.string(), "--com", std::to_string(linkNumber)});
    process_ = std::make_unique<ChildProcess>(DM_INSTRUMENT_PATH, options, logFile_);
    while (const auto line = process_->readLine(std::chrono::seconds(30))) {
        // "pty: /dev/pts/3" gives "/dev/pts/3"; without such a line before "ready", ready_ stays
        // false.
        if (line->starts_with("pty: ")) {
            terminalPath_ = line->substr(5);
        }
        if (*line == "ready") {
            ready_ = !terminalPath_.empty();
            break;
        }
    }
}

std::string VirtualInstrument::log() const {
    std::ifstream file(logFile_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace dm::e2e
