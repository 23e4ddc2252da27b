#pragma once

#include <QObject>

#include "support/event_pump.hpp"

namespace dm {

// The window thread's event loop on Qt: waits dispatch the thread's events
// through its event dispatcher, so that a quit or exit requested meanwhile is
// left to the main loop (a nested QEventLoop would end on it instead).
// Create it on the window thread.
class QtEventPump final : public EventPump {
public:
    QtEventPump();

    void pumpUntilDue(std::int64_t dueTime100ns) override;
    void post(std::function<void()> call) override;

private:
    QObject context_;  // lives on the window thread; posted calls run in its name
};

}  // namespace dm
