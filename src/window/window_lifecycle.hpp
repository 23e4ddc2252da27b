#pragma once

#include "link/reply_assembler.hpp"
#include "serial/serial_channel.hpp"
#include "window/controls.hpp"
#include "window/link_controller.hpp"
#include "window/port_discovery.hpp"
#include "window/window_operations.hpp"

namespace dm {

// The main window's own handlers: its creation (port list and line
// settings), the range guard of the two numeric boxes, and its destruction.
class WindowLifecycle {
public:
    static constexpr std::int32_t replySilenceTicks = 20;

    WindowLifecycle(WindowOperations& window, SerialChannel& channel, ReplyAssembler& assembler,
                    LinkController& link, PortDiscovery& portList);

    void onWindowCreated();
    // Text-changed handler of the number parameters' boxes (超时时间编辑框 and
    // 轮询间隔编辑框): keeps the box's number within its parameter's limits
    // (0..10000). Its own setText runs it once more, nested.
    void clampField(Control box);
    void onWindowDestroy();

private:
    WindowOperations& window_;
    SerialChannel& channel_;
    ReplyAssembler& assembler_;
    LinkController& link_;
    PortDiscovery& portList_;
};

}  // namespace dm
