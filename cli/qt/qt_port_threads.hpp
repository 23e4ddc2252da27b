#pragma once

#include <filesystem>
#include <optional>

#include "posix/private_folder.hpp"
#include "station/port_threads.hpp"

namespace dm::cli {

// Station ports on Linux: each a QThread whose body makes its QtEventPump
// and QtSerialChannel there, so that the thread's own event dispatcher
// delivers the port's bytes and runs its waits.
class QtPortThreads final : public PortThreads {
public:
    // `linkFolder`: the trusted link folder, as the program's other channel
    // has it (none: the family rule alone).
    QtPortThreads(posix::SharedFolder linkFolder, const PerformanceCounter& counter,
                  PortClaims& claims);

    [[nodiscard]] std::unique_ptr<Thread> start(
        std::function<void(const PortPlatform&)> body) override;

private:
    posix::SharedFolder linkFolder_;
    const PerformanceCounter& counter_;
    PortClaims& claims_;
};

}  // namespace dm::cli
