#include "window/window_lifecycle.hpp"

#include <string>

#include "support/text_routines.hpp"
#include "window/parameter_controls.hpp"

namespace dm {

WindowLifecycle::WindowLifecycle(WindowOperations& window, SerialChannel& channel,
                                 ReplyAssembler& assembler, LinkController& link,
                                 PortDiscovery& portList)
    : window_(window), channel_(channel), assembler_(assembler), link_(link), portList_(portList) {}

void WindowLifecycle::onWindowCreated() {
    // The settings take effect at the channel's next open, so neither their
    // order nor the parity set twice changes what the line sees; the port
    // stays closed until the first exchange.
    portList_.refreshPortList();
    window_.selectItem(Control::串口号组合框, 0);
    channel_.settings.portNumber =
        window_.itemValue(Control::串口号组合框, window_.selectedIndex(Control::串口号组合框));
    channel_.settings.baudRate = 9600;
    assembler_.setSilenceLimit(replySilenceTicks);
    channel_.settings.parity = 0;
    channel_.settings.dataBits = 8;
    channel_.settings.stopBits = 1;
    channel_.settings.checkParity = true;
    channel_.settings.parity = 0;
    assembler_.forgetWatcher();
    link_.clearConnected();
}

void WindowLifecycle::clampField(Control box) {
    const std::optional<NumberLimits> limits = numberLimitsOf(box);
    if (!limits) {
        return;
    }
    // Saturating, not wrapping: a pasted 4294967296 must read as too large,
    // not as 0.
    const std::int64_t value = textToSaturatedInteger(window_.getText(box));
    if (const std::optional<std::int32_t> limit = limits->clampOf(value)) {
        window_.setText(box, std::to_string(*limit));
    }
}

void WindowLifecycle::onWindowDestroy() {
    // Nothing else: no working command, the flag kept, the port closed by its
    // component afterwards.
    assembler_.stopWatcher();
}

}  // namespace dm
