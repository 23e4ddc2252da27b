#pragma once

#include "station/port_threads.hpp"

namespace dm::cli {

// Station ports on Windows: each a std::thread that makes its own
// Win32EventPump (whose hidden message window belongs to that thread) and
// Win32SerialChannel, so that the port's received bytes are posted to it.
class Win32PortThreads final : public PortThreads {
public:
    Win32PortThreads(const PerformanceCounter& counter, PortClaims& claims);

    [[nodiscard]] std::unique_ptr<Thread> start(
        std::function<void(const PortPlatform&)> body) override;

private:
    const PerformanceCounter& counter_;
    PortClaims& claims_;
};

}  // namespace dm::cli
