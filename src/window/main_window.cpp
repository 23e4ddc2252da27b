#include "window/main_window.hpp"

#include "link/link_controller.hpp"
#include "link/reply_assembler.hpp"
#include "serial/port_discovery.hpp"
#include "window/window_lifecycle.hpp"

namespace dm {

struct MainWindowLogic::Parts {
    explicit Parts(const Platform& platform)
        : channel(platform.channel),
          assembler(platform.window, platform.pump, platform.counter),
          link(platform.window, platform.pump, platform.channel, assembler),
          portList(platform.window, platform.pump, platform.channel, platform.ports, link),
          lifecycle(platform.window, platform.channel, assembler, link, portList) {}

    SerialChannel& channel;
    ReplyAssembler assembler;
    LinkController link;
    PortDiscovery portList;
    WindowLifecycle lifecycle;
};

MainWindowLogic::MainWindowLogic(const Platform& platform)
    : parts_(std::make_unique<Parts>(platform)) {
    parts_->channel.byteReceived = [&assembler = parts_->assembler](std::uint8_t value) {
        assembler.onByteReceived(value);
    };
}

MainWindowLogic::~MainWindowLogic() {
    // The channel may outlive the logic; no byte may reach a released assembler.
    parts_->channel.byteReceived = nullptr;
}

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
            if (*control == Control::超时时间编辑框 || *control == Control::轮询间隔编辑框) {
                parts_->lifecycle.clampField(*control);
            }
            return;
        default:
            return;
    }
}

}  // namespace dm
