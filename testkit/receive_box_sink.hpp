#pragma once

#include "link/reply_assembler.hpp"
#include "window/controls.hpp"
#include "window/window_operations.hpp"

namespace dm::testkit {

// Replies shown in the window's receive box 接收数据文本框, while the window
// exists.
class ReceiveBoxSink final : public ReplySink {
public:
    explicit ReceiveBoxSink(WindowOperations& window) : window_(window) {}
    bool accepting() const override { return window_.windowExists(); }
    void show(const Text& reply) override { window_.setText(Control::接收数据文本框, reply); }

private:
    WindowOperations& window_;
};

}  // namespace dm::testkit
