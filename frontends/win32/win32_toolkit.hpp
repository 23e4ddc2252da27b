#pragma once

#include "setupapi_port_enumerator.hpp"
#include "win32_api.hpp"
#include "win32_event_pump.hpp"
#include "win32_performance_counter.hpp"
#include "win32_port_claims.hpp"
#include "win32_serial_channel.hpp"
#include "win32_window.hpp"
#include "window/program_main.hpp"

namespace dm::win32 {

// The Win32 platform as the program's start and end see it. Constructed on
// the thread that runs the window.
class Win32Toolkit final : public Toolkit {
public:
    explicit Win32Toolkit(HINSTANCE instance);

    void initialise() override;
    Platform platform() override;
    bool loadWindow(WindowEventSink events) override;
    void runMessageLoop() override;

    Win32Window& window() { return window_; }

private:
    HINSTANCE instance_;
    Win32EventPump pump_;
    Win32PerformanceCounter counter_;
    SetupApiPortEnumerator ports_;
    Win32PortClaims claims_{localAppData()};
    Win32SerialChannel channel_{pump_};
    Win32Window window_{instance_};
};

}  // namespace dm::win32
