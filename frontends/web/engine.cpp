// The engine: the core's window logic in the page's Worker, with the platform
// pieces of the page. The Worker's script calls dm_web_start once, then
// dm_web_idle whenever the page has sent events or a timer is due.

#include <memory>
#include <optional>
#include <string>

#include "page_link.hpp"
#include "support/gbk.hpp"
#include "support/performance_counter.hpp"
#include "web_event_pump.hpp"
#include "web_ports.hpp"
#include "web_serial_channel.hpp"
#include "web_window.hpp"
#include "window/main_window.hpp"

namespace dm::web {

namespace {

struct Engine {
    WebEventPump pump;
    WebWindow window{pump};
    WebSerialChannel channel;
    GrantedPorts ports;
    TabPortClaims claims;
    SteadyPerformanceCounter counter;
    std::shared_ptr<MainWindowLogic> logic;

    Engine() {
        logic = std::make_shared<MainWindowLogic>(Platform{
            .window = window,
            .ports = ports,
            .link = {.channel = channel, .pump = pump, .counter = counter, .claims = claims}});
    }
};

Engine* engine = nullptr;

void dispatchWindowEvent(PageEvent event, Control control, std::int32_t value,
                         const std::string& payload) {
    WebWindow& window = engine->window;
    switch (event) {
        case PageEvent::clicked:
            window.userClicked(control);
            break;
        case PageEvent::textEdited:
            window.userEdited(control, utf8ToGbk(payload));
            break;
        case PageEvent::listDropping:
            window.userDropping(control);
            break;
        case PageEvent::itemChosen:
            window.userChose(control, value);
            break;
        case PageEvent::checkToggled:
            window.userToggled(control, value != 0);
            break;
        default:
            break;
    }
}

}  // namespace

void dispatchPageEvent(PageEvent event, std::int32_t control, std::int32_t value,
                       std::string_view payload) {
    if (engine == nullptr) {
        return;
    }
    const bool aboutAControl = control >= 0 && static_cast<std::size_t>(control) < controlCount;
    switch (event) {
        case PageEvent::bytesReceived:
            engine->channel.received(
                std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
            return;
        case PageEvent::openAnswered:
            engine->channel.openAnswered(value, std::string(payload));
            return;
        case PageEvent::lineLost:
            engine->channel.lineLost(std::string(payload));
            return;
        case PageEvent::portsChanged:
            engine->ports.replace(payload);
            return;
        case PageEvent::messageAnswered:
            engine->window.messageAnswered();
            return;
        case PageEvent::pageClosing:
            engine->window.pageClosing();
            return;
        default:
            break;
    }
    if (!aboutAControl) {
        return;
    }
    const auto target = static_cast<Control>(control);
    if (engine->channel.opening()) {
        // The user's events wait for the open to end, as they wait for a
        // native open to return.
        engine->pump.post([event, target, value, text = std::string(payload)] {
            dispatchWindowEvent(event, target, value, text);
        });
        return;
    }
    dispatchWindowEvent(event, target, value, std::string(payload));
}

}  // namespace dm::web

extern "C" {

__attribute__((used)) void dm_web_start() {
    using namespace dm::web;
    static Engine instance;
    engine = &instance;
    const std::weak_ptr<dm::MainWindowLogic> target = instance.logic;
    instance.window.load([target](dm::WindowEvent event, std::optional<dm::Control> control) {
        if (const auto running = target.lock()) {
            running->handle(event, control);
        }
    });
}

// Milliseconds until the Worker should call again; negative: only when the
// page sends something.
__attribute__((used)) double dm_web_idle() {
    using namespace dm::web;
    if (engine == nullptr) {
        return -1;
    }
    const auto next = engine->pump.idle();
    return next ? std::chrono::duration<double, std::milli>(*next).count() : -1.0;
}
}
