#pragma once

#include <QObject>

#include "support/event_pump.hpp"

namespace dm {

// The window thread's event loop on Qt: waits dispatch the thread's events
// through its event dispatcher, so that a quit or exit requested meanwhile is
// left to the main loop (a nested QEventLoop would end on it instead).
// Create it on the window thread (a program may run several threads, each
// with a pump of its own).
class QtEventPump final : public EventPump {
public:
    QtEventPump();

    void pumpUntilDue(std::int64_t dueTime100ns) override;
    void pumpUntilDueOr(std::int64_t dueTime100ns, const std::function<bool()>& done) override;
    void post(std::function<void()> call) override;

private:
    // `done` none: until the due time only.
    void pump(std::int64_t dueTime100ns, const std::function<bool()>* done);

    QObject context_;  // lives on the window thread; posted calls run in its name
};

}  // namespace dm
