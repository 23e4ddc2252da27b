#pragma once

#include <functional>
#include <memory>

#include "session/port_session.hpp"

namespace dm::cli {

// Where a station port runs: a thread of its own with an event loop of its
// own, on which the platform makes the port's channel and event pump, so that
// its bytes are delivered there and its waits dispatch only its events. The
// counter and the claims are the process's, shared by every port (both safe
// to use from several threads).
class PortThreads {
public:
    // A running port thread; destroying it waits for its body to return.
    class Thread {
    public:
        virtual ~Thread() = default;
    };

    virtual ~PortThreads() = default;

    // Starts a thread that makes one port's pieces and runs `body` with them;
    // they go when it returns. None when no thread could be started.
    [[nodiscard]] virtual std::unique_ptr<Thread> start(
        std::function<void(const PortPlatform&)> body) = 0;
};

}  // namespace dm::cli
