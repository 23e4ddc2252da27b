#include "platform/qt_event_pump.hpp"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace dm {
namespace {

using Clock = std::chrono::steady_clock;

// When the fallback wait looks at its events again.
constexpr auto fallbackStep = std::chrono::milliseconds(5);

// The moment a negative due time names. A due time of INT64_MIN is some
// 29,000 years, more than the clock can hold; it waits until the latest time
// the clock can name, which is still an end.
Clock::time_point deadlineOf(std::int64_t dueTime100ns) {
    const Clock::time_point now = Clock::now();
    // The magnitude, computed without negating INT64_MIN.
    const std::uint64_t units = static_cast<std::uint64_t>(-(dueTime100ns + 1)) + 1;
    const auto unitsLeftOnTheClock = static_cast<std::uint64_t>((Clock::time_point::max() - now) /
                                                                std::chrono::nanoseconds(100));
    if (units >= unitsLeftOnTheClock) {
        return Clock::time_point::max();
    }
    return now + std::chrono::nanoseconds(static_cast<std::int64_t>(units) * 100);
}

// Whole milliseconds, rounded up so that a wake-up never comes early and the
// loop does not spin on a remainder below one millisecond; at most a timer's
// longest interval, after which the loop arms the next one.
int timerIntervalFor(Clock::duration remaining) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

}  // namespace

QtEventPump::QtEventPump() = default;

void QtEventPump::pumpUntilDue(std::int64_t dueTime100ns) { pump(dueTime100ns, nullptr); }

void QtEventPump::pumpUntilDueOr(std::int64_t dueTime100ns, const std::function<bool()>& done) {
    pump(dueTime100ns, &done);
}

void QtEventPump::pump(std::int64_t dueTime100ns, const std::function<bool()>* done) {
    const auto finished = [done] { return done != nullptr && (*done)(); };
    if (dueTime100ns >= 0 || finished()) {
        return;
    }
    const Clock::time_point deadline = deadlineOf(dueTime100ns);
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (dispatcher == nullptr) {
        // No event loop on this thread: nothing to dispatch, only the wait.
        std::this_thread::sleep_until(deadline);
        return;
    }
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // One timer per pass wakes the dispatcher at the deadline; a nested
        // wait inside a handler has its own and cannot take this one's away.
        QTimer wakeUp;
        wakeUp.setTimerType(Qt::PreciseTimer);
        wakeUp.setSingleShot(true);
        wakeUp.start(timerIntervalFor(deadline - now));
        if (wakeUp.isActive()) {
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            // No timer to be had (the thread's timer ids are used up): waiting
            // for more events could sleep for ever on an idle window, so look
            // at them in short steps instead.
            dispatcher->processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(
                std::min<Clock::duration>(deadline - Clock::now(), fallbackStep));
        }
        if (finished()) {
            return;
        }
    }
}

void QtEventPump::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace dm
