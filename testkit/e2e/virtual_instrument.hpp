#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace dm::e2e {

// The virtual instrument, started as a child process on its own
// pseudo-terminal with its port link in `linkFolder`.
class VirtualInstrument {
public:
    // The COM number that its link gives it unless told otherwise: outside
    // every device family, so that no real device stands in when it is gone.
    static constexpr std::int32_t comNumber = 900;

    VirtualInstrument(const std::filesystem::path& linkFolder, std::vector<std::string> options,
                      std::int32_t linkNumber = comNumber);

    // Whether it came up and reported where it can be reached.
    bool ready() const { return ready_; }
    const std::string& terminalPath() const { return terminalPath_; }
    std::int32_t linkNumber() const { return linkNumber_; }
    // Its log so far: one line per command received, with what it made of it.
    std::string log() const;
    const std::filesystem::path& logFile() const { return logFile_; }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
    int stop() { return process_->stop(); }
    ChildProcess& process() { return *process_; }

private:
    std::int32_t linkNumber_;
    std::filesystem::path logFile_;
    std::unique_ptr<ChildProcess> process_;
    std::string terminalPath_;
    bool ready_ = false;
};

}  // namespace dm::e2e
