/*
 * Starts the helper process and takes its first output line as the verdict; a timeout or any other
 * line means not held.
 */
#include "port_holder.hpp"

#include <chrono>

namespace dm::e2e {

PortHolder::PortHolder(const std::string& devicePath, const std::filesystem::path& errorFile)
    : process_(DM_PORT_HOLDER_PATH, {devicePath}, errorFile) {
    held_ = process_.readLine(std::chrono::seconds(30)) == "held";
}

std::optional<int> PortHolder::release() {
    process_.closeInput();
    return process_.waitForExit(std::chrono::seconds(30));
}

}  // namespace dm::e2e
