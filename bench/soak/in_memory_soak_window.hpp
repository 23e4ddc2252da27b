#pragma once

#include <filesystem>
#include <memory>

#include "in_memory_window.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/posix_port_claims.hpp"
#include "soak_cycles.hpp"
#include "support/performance_counter.hpp"
#include "window/main_window.hpp"

namespace dm::soak {

// The window's logic on the real Qt serial channel and event pump, with the
// in-memory window in place of the screen (needs a QCoreApplication).
class InMemorySoakWindow final : public SoakWindow {
public:
    explicit InMemorySoakWindow(const std::filesystem::path& linkFolder);
    ~InMemorySoakWindow() override;

    // Chooses COM`comNumber` and connects; true when connected without a message.
    bool connect(std::int32_t comNumber);

    void show(const Values& values) override;
    Values shown() const override;
    void click(Control button) override { window_.click(button); }
    bool healthy() const override;

private:
    testkit::InMemoryWindow window_;
    QtEventPump pump_;
    QtSerialChannel channel_;
    PosixPortEnumerator ports_;
    SteadyPerformanceCounter counter_;
    posix::PosixPortClaims claims_;
    std::unique_ptr<MainWindowLogic> logic_;
};

}  // namespace dm::soak
