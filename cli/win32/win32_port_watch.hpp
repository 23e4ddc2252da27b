#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "station/port_watch.hpp"
#include "win32_api.hpp"

namespace dm::cli {

// Ports coming and going on Windows. A port is present while the system
// names a device COMn (QueryDosDevice). A thread of its own, from the first
// watchPorts on, keeps a hidden window that the system tells of every COM
// port that arrives or is removed (WM_DEVICECHANGE, with the port's name);
// besides it looks at the ports waited on every 250 ms (at every port once a
// second when it waits for every port that appears), since not every system
// sends these messages (Wine sends none for the ports it maps).
class Win32PortWatch final : public PortWatch {
public:
    Win32PortWatch() = default;
    ~Win32PortWatch() override;
    Win32PortWatch(const Win32PortWatch&) = delete;
    Win32PortWatch& operator=(const Win32PortWatch&) = delete;

    bool isPresent(std::int32_t comNumber) const override;
    void watchPorts(const std::set<std::int32_t>& comNumbers) override;
    std::optional<WatchFallback> fallback() const override;

private:
    void run();
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void onDeviceChange(WPARAM event, LPARAM data);
    // The look that stands in for messages that never come.
    void look();
    [[nodiscard]] std::set<std::int32_t> presentNow() const;

    std::set<std::int32_t> watched_;  // empty: every port
    std::set<std::int32_t> present_;  // at the last look; the watch's thread only
    std::once_flag started_;
    std::thread thread_;
    std::mutex lock_;
    DWORD threadId_ = 0;  // to end the thread's message loop
};

}  // namespace dm::cli
