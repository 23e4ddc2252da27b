/*
 * Runs each body on a new thread, with an event pump and serial channel made there and a counter
 * and claims shared by all.
 */
#include "win32_port_threads.hpp"

#include <system_error>
#include <thread>

#include "win32_event_pump.hpp"
#include "win32_serial_channel.hpp"

namespace dm::cli {

namespace {

class Win32PortThread final : public PortThreads::Thread {
public:
    explicit Win32PortThread(std::thread thread) : thread_(std::move(thread)) {}
    // Waits for the body to return, so its owner must first bring it to an end.
    ~Win32PortThread() override { thread_.join(); }
    Win32PortThread(const Win32PortThread&) = delete;
    Win32PortThread& operator=(const Win32PortThread&) = delete;

private:
    std::thread thread_;
};

}  // namespace

Win32PortThreads::Win32PortThreads(const PerformanceCounter& counter, PortClaims& claims)
    : counter_(counter), claims_(claims) {}

std::unique_ptr<PortThreads::Thread> Win32PortThreads::start(
    std::function<void(const PortPlatform&)> body) {
    try {
        // The thread reaches counter_ and claims_ through this object, which must therefore
        // outlive it.
        return std::make_unique<Win32PortThread>(std::thread([this, body = std::move(body)] {
            win32::Win32EventPump pump;
            // Declared after the pump it uses, so it is destroyed first.
            win32::Win32SerialChannel channel(pump);
            body(PortPlatform{
                .channel = channel, .pump = pump, .counter = counter_, .claims = claims_});
        }));
    } catch (const std::system_error&) {
        return nullptr;  // the system gave no thread
    }
}

}  // namespace dm::cli
