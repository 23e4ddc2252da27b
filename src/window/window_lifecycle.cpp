#include "window/window_lifecycle.hpp"

#include <string>

#include "support/text_routines.hpp"
#include "window/parameter_controls.hpp"

namespace dm {

WindowLifecycle::WindowLifecycle(WindowOperations& window, InstrumentLink& instrument,
                                 LinkController& link, PortDiscovery& portList)
    : window_(window), instrument_(instrument), link_(link), portList_(portList) {}

void WindowLifecycle::onWindowCreated() {
    // The line settings are the link's own; the port stays closed until the
    // first exchange. An empty list names port -1, which counts as 1.
    portList_.refreshPortList();
    window_.selectItem(Control::串口号组合框, 0);
    instrument_.usePort(
        window_.itemValue(Control::串口号组合框, window_.selectedIndex(Control::串口号组合框)));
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
    instrument_.stopReplies();
}

}  // namespace dm
