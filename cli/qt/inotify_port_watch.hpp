#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "posix/port_link_folder.hpp"
#include "station/port_watch.hpp"

namespace dm::cli {

// Ports coming and going on Linux, told by inotify: the per-user link folder
// (a link "comN" made or removed) and /dev (a device of a serial family
// added or removed, or given its group). A port is present when the device
// its number leads to exists (a dangling link is absent). One thread reads
// the notifications, from the first watchPorts on; where inotify cannot be
// had, that thread looks every 200 ms instead, and fallback() says why.
class InotifyPortWatch final : public PortWatch {
public:
    explicit InotifyPortWatch(posix::SharedFolder linkFolder);
    ~InotifyPortWatch() override;
    InotifyPortWatch(const InotifyPortWatch&) = delete;
    InotifyPortWatch& operator=(const InotifyPortWatch&) = delete;

    bool isPresent(std::int32_t comNumber) const override;
    void watchPorts(const std::set<std::int32_t>& comNumbers) override;
    std::optional<WatchFallback> fallback() const override;

private:
    // Sets up the notifications; false, with fallback_ set, when it cannot.
    bool startNotifications();
    void readNotifications();
    void lookPeriodically();
    void handle(int watch, std::uint32_t mask, std::string_view name);

    posix::PortDirectory ports_;
    int inotify_ = -1;
    int stop_ = -1;  // an eventfd: written to end the thread
    int linkWatch_ = -1;
    int deviceWatch_ = -1;
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::optional<std::string> fallback_;
    std::once_flag started_;
    std::thread thread_;
};

}  // namespace dm::cli
