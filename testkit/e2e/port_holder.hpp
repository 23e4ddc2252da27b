#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "child_process.hpp"

namespace dm::e2e {

// Another program holding a serial device open (dualmaster_port_holder),
// until the object goes.
class PortHolder {
public:
    PortHolder(const std::string& devicePath, const std::filesystem::path& errorFile);

    // Whether it opened the device; waits for it to say so.
    [[nodiscard]] bool held() const { return held_; }
    [[nodiscard]] pid_t pid() const { return process_.pid(); }
    // Lets go of the device: its input ends, and it ends; its exit status.
    [[nodiscard]] std::optional<int> release();

private:
    ChildProcess process_;
    bool held_ = false;
};

}  // namespace dm::e2e
