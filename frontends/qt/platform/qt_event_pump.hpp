#pragma once

#include <QObject>

#include "support/event_pump.hpp"

namespace dm {

// A thread's event loop on Qt: waits dispatch the thread's events through its
// event dispatcher, so that a quit or exit requested meanwhile is left to the
// main loop (a nested QEventLoop would end on it instead). Timers are
// precise single-shot QTimers of the thread. Create it on the thread it pumps
// (a program may run several threads, each with a pump of its own).
class QtEventPump final : public EventPump {
public:
    QtEventPump();

    void pumpFor(std::chrono::nanoseconds duration,
                 const std::function<bool()>& done = {}) override;
    void post(std::function<void()> call) override;
    [[nodiscard]] std::unique_ptr<PumpTimer> makeTimer(std::function<void()> fired) override;

private:
    QObject context_;  // lives on the pump's thread; posted calls run in its name
};

}  // namespace dm
