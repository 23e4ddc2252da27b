#pragma once

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "posix/port_link_folder.hpp"
#include "posix/posix_port_claims.hpp"
#include "qt_main_window.hpp"
#include "qt_window_operations.hpp"
#include "window/program_main.hpp"

namespace dm::qt {

// The Qt widgets toolkit for programMain: the application, the platform
// pieces on the window thread, the main window and its message loop.
class QtToolkit final : public Toolkit {
public:
    // `argc` and `argv` go to QApplication, which keeps referring to them.
    // The user's link folder and claims.
    QtToolkit(int& argc, char** argv);
    // Tests give folders of their own for the port links and the claims.
    QtToolkit(int& argc, char** argv, const std::optional<std::filesystem::path>& portLinkFolder,
              std::optional<std::filesystem::path> claimFolder);
    ~QtToolkit() override;
    QtToolkit(const QtToolkit&) = delete;
    QtToolkit& operator=(const QtToolkit&) = delete;

    void initialise() override;
    Platform platform() override;
    bool loadWindow(WindowEventSink events) override;
    void runMessageLoop() override;

    // Runs once the window is first shown; for drivers that stand in for the
    // user (tests, the screenshot). The shipped program sets none.
    std::function<void(QtMainWindow& window)> whenShown;

    QtMainWindow* window() const { return window_.get(); }
    const QtWindowOperations& operations() const { return operations_; }

private:
    void windowGone();

    int& argc_;
    char** argv_;
    posix::SharedFolder portLinkFolder_;
    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<QtEventPump> pump_;
    std::unique_ptr<QtSerialChannel> channel_;
    std::unique_ptr<PosixPortEnumerator> ports_;
    posix::PosixPortClaims claims_;
    SteadyPerformanceCounter counter_;
    QtWindowOperations operations_;
    std::unique_ptr<QtMainWindow> window_;
};

}  // namespace dm::qt
