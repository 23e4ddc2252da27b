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

// Whole milliseconds, rounded up so that a wake-up never comes early and the
// loop does not spin on a remainder below one millisecond; at most a timer's
// longest interval, after which the loop arms the next one.
int timerIntervalFor(std::chrono::nanoseconds remaining) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<int>::max()));
}

// The moment `duration` from now names; a wait longer than the clock can
// hold ends at the latest moment it can name, which is still an end.
Clock::time_point deadlineAfter(std::chrono::nanoseconds duration) {
    const Clock::time_point now = Clock::now();
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - now);
    return duration >= left ? Clock::time_point::max()
                            : now + std::chrono::duration_cast<Clock::duration>(duration);
}

class QtPumpTimer final : public PumpTimer {
public:
    explicit QtPumpTimer(std::function<void()> fired) : fired_(std::move(fired)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { fired_(); });
    }
    void start(std::chrono::nanoseconds after) override {
        // Rounded up to Qt's milliseconds: late by less than one, never early.
        timer_.start(timerIntervalFor(after));
    }
    void stop() override { timer_.stop(); }
    bool armed() const override { return timer_.isActive(); }

private:
    std::function<void()> fired_;
    QTimer timer_;
};

}  // namespace

QtEventPump::QtEventPump() = default;

void QtEventPump::pumpFor(std::chrono::nanoseconds duration, const std::function<bool()>& done) {
    const auto finished = [&done] { return done && done(); };
    if (finished() || duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    const Clock::time_point deadline = deadlineAfter(duration);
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

std::unique_ptr<PumpTimer> QtEventPump::makeTimer(std::function<void()> fired) {
    return std::make_unique<QtPumpTimer>(std::move(fired));
}

}  // namespace dm
