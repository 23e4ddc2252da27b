#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "platform/posix_port_enumerator.hpp"
#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"
#include "port_holder.hpp"
#include "posix/posix_port_claims.hpp"
#include "pseudo_terminal.hpp"
#include "support/literals.hpp"
#include "support/performance_counter.hpp"
#include "virtual_instrument.hpp"
#include "window/main_window.hpp"
#include "window/parameter_controls.hpp"

namespace dm::e2e {

inline Text lit(TextView view) { return Text(view); }

// What the ten controls show: eight selections and two texts.
struct ShownParameters {
    std::array<std::int32_t, comboFieldCount> selections{};  // of parameterControls' combos
    Text timeout;
    Text pollInterval;
    bool operator==(const ShownParameters&) const = default;
};

inline void PrintTo(const ShownParameters& shown, std::ostream* out) {
    for (const auto selection : shown.selections) {
        *out << selection << ",";
    }
    *out << testing::PrintToString(shown.timeout) << ","
         << testing::PrintToString(shown.pollInterval);
}

// The whole program as a user meets it, on the real Qt serial channel and
// event pump, with the in-memory window in place of the screen, against the
// virtual instrument on a pseudo-terminal. Each test has its own port link
// folder, so that the instrument is the only linked port.
class EndToEnd : public testing::Test {
protected:
    // The instrument's values unless told otherwise, as the boxes select them.
    static constexpr ShownParameters instrumentDefaults() {
        return {{3, 0, 4, 2, 5, 1, 7, 0}, "1000", "200"};
    }

    void TearDown() override {
        if (logic) {
            window.destroy();
        }
    }

    // Starts the instrument, then the window, and picks the instrument's port.
    void start(std::vector<std::string> instrumentOptions = {}) {
        startInstrument(std::move(instrumentOptions));
        openWindow();
        chooseInstrumentPort();
    }

    void startInstrument(std::vector<std::string> options) {
        instrument = std::make_unique<VirtualInstrument>(linkFolder, std::move(options));
        ASSERT_TRUE(instrument->ready()) << instrument->log();
    }

    void openWindow() {
        logic = std::make_unique<MainWindowLogic>(Platform{
            .window = window,
            .ports = ports,
            .link = {.channel = channel, .pump = pump, .counter = counter, .claims = claims}});
        window.setEventHandler([this](WindowEvent event, std::optional<Control> control) {
            logic->handle(event, control);
        });
        window.create();
    }

    // The port list names the instrument's port as the link numbers it.
    void chooseInstrumentPort() {
        const std::int32_t index = listIndexOf(VirtualInstrument::comNumber);
        ASSERT_GE(index, 0) << "the port list lacks COM" << VirtualInstrument::comNumber;
        window.choose(Control::串口号组合框, index);
    }

    // Where the port list, as last refreshed, shows COM`comNumber`; -1 if not.
    std::int32_t listIndexOf(std::int32_t comNumber) const {
        const auto& items = window.state(Control::串口号组合框).items;
        const Text wanted = "COM" + std::to_string(comNumber);
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].first == wanted && items[index].second == comNumber) {
                return static_cast<std::int32_t>(index);
            }
        }
        return -1;
    }

    ShownParameters shown() const {
        ShownParameters parameters;
        for (std::size_t i = 0; i < comboFieldCount; ++i) {
            parameters.selections[i] = window.state(parameterControls[i]).selected;
        }
        parameters.timeout = text(Control::超时时间编辑框);
        parameters.pollInterval = text(Control::轮询间隔编辑框);
        return parameters;
    }

    void show(const ShownParameters& parameters) {
        for (std::size_t i = 0; i < comboFieldCount; ++i) {
            window.choose(parameterControls[i], parameters.selections[i]);
        }
        window.userEdit(Control::超时时间编辑框, parameters.timeout);
        window.userEdit(Control::轮询间隔编辑框, parameters.pollInterval);
    }

    Text text(Control box) const { return window.state(box).text; }

    bool connectedAtRest() const {
        return logic->isConnected() &&
               window.caption(Control::连接按钮) == lit(literal::captionDisconnect) &&
               allButtonsEnabled();
    }
    bool disconnectedAtRest() const {
        return !logic->isConnected() &&
               window.caption(Control::连接按钮) == lit(literal::captionConnect) &&
               window.caption(Control::读取按钮) == lit(literal::captionRead) &&
               window.caption(Control::设置按钮) == lit(literal::captionWrite) &&
               allButtonsEnabled();
    }
    bool allButtonsEnabled() const {
        for (const Control button :
             {Control::连接按钮, Control::发送按钮, Control::设置按钮, Control::读取按钮}) {
            if (!window.enabled(button)) {
                return false;
            }
        }
        return true;
    }

    void pumpFor(std::chrono::milliseconds wait) { pump.pumpFor(wait); }
    // Pumps the window's events until the instrument has logged `line`; the
    // log is another process's file, looked at every few milliseconds.
    bool pumpUntilLogged(const std::string& line,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!instrument->logHas(line)) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            pumpFor(std::chrono::milliseconds(10));
        }
        return true;
    }

    testing_support::TemporaryFolder folder;
    std::filesystem::path linkFolder = folder.path() / "ports";
    std::unique_ptr<VirtualInstrument> instrument;
    testkit::InMemoryWindow window;
    QtEventPump pump;
    QtSerialChannel channel{linkFolder};
    PosixPortEnumerator ports{linkFolder};
    SteadyPerformanceCounter counter;
    posix::PosixPortClaims claims{folder.path() / "claims"};
    std::unique_ptr<MainWindowLogic> logic;
};

}  // namespace dm::e2e
