#include "window/main_window.hpp"

#include "link/instrument_link.hpp"
#include "window/link_controller.hpp"
#include "window/port_discovery.hpp"
#include "window/window_lifecycle.hpp"

namespace dm {

struct MainWindowLogic::Parts {
    explicit Parts(const Platform& platform)
        : instrument(platform.link, LinkRules::window()),
          link(platform.window, instrument),
          portList(platform.window, platform.ports, instrument, link),
          lifecycle(platform.window, instrument, link, portList) {}

    InstrumentLink instrument;
    LinkController link;
    PortDiscovery portList;
    WindowLifecycle lifecycle;
};

MainWindowLogic::MainWindowLogic(const Platform& platform)
    : parts_(std::make_unique<Parts>(platform)) {}

// Defaulted here, where Parts is complete, because unique_ptr needs the full type to delete it.
MainWindowLogic::~MainWindowLogic() = default;

bool MainWindowLogic::isConnected() const { return parts_->link.isConnected(); }

void MainWindowLogic::handle(WindowEvent event, std::optional<Control> control) {
    switch (event) {
        case WindowEvent::created:
            parts_->lifecycle.onWindowCreated();
            return;
        case WindowEvent::aboutToBeDestroyed:
            parts_->lifecycle.onWindowDestroy();
            return;
        default:
            break;
    }
    if (!control) {
        return;
    }
    switch (event) {
        case WindowEvent::listAboutToDropDown:
            if (*control == Control::串口号组合框) {
                parts_->portList.refreshPortList();
            }
            return;
        case WindowEvent::itemChosen:
            if (*control == Control::串口号组合框) {
                parts_->portList.onPortChosen();
            }
            return;
        case WindowEvent::clicked:
            switch (*control) {
                case Control::连接按钮:
                    parts_->link.onConnectClicked();
                    return;
                case Control::读取按钮:
                    parts_->link.readParameters();
                    return;
                case Control::设置按钮:
                    parts_->link.writeParameters();
                    return;
                case Control::发送按钮:
                    parts_->link.sendFreeText();
                    return;
                default:
                    return;
            }
        case WindowEvent::textChanged:
            parts_->lifecycle.clampField(*control);
            return;
        default:
            return;
    }
}

}  // namespace dm
