#include "platform/qt_event_pump.hpp"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

namespace dm {
namespace {

// Whole milliseconds, rounded up so that a wake-up never comes early and the
// loop does not spin on a remainder below one millisecond.
int millisecondsLeft(const QDeadlineTimer& deadline) {
    const qint64 nanoseconds = deadline.remainingTimeNSecs();
    return static_cast<int>((nanoseconds + 999'999) / 1'000'000);
}

}  // namespace

QtEventPump::QtEventPump() = default;

void QtEventPump::pumpUntilDue(std::int64_t dueTime100ns) {
    if (dueTime100ns >= 0) {
        return;
    }
    const QDeadlineTimer deadline(std::chrono::nanoseconds(-dueTime100ns * 100), Qt::PreciseTimer);
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (dispatcher == nullptr) {
        // No event loop on this thread: nothing to dispatch, only the wait.
        std::this_thread::sleep_for(std::chrono::nanoseconds(deadline.remainingTimeNSecs()));
        return;
    }
    while (!deadline.hasExpired()) {
        // One timer per pass wakes the dispatcher at the deadline; a nested
        // wait inside a handler has its own and cannot take this one's away.
        QTimer wakeUp;
        wakeUp.setTimerType(Qt::PreciseTimer);
        wakeUp.setSingleShot(true);
        wakeUp.start(millisecondsLeft(deadline));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void QtEventPump::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace dm
