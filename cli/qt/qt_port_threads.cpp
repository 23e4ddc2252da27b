/*
 * Runs each port's body on a QThread of its own, with a pump and channel that live on that
 * thread's stack until the body returns. The counter and the claims are shared by reference among
 * the threads.
 */
#include "qt_port_threads.hpp"

#include <QThread>

#include "platform/qt_event_pump.hpp"
#include "platform/qt_serial_channel.hpp"

namespace dm::cli {

namespace {

class QtPortThread final : public PortThreads::Thread {
public:
    explicit QtPortThread(std::unique_ptr<QThread> thread) : thread_(std::move(thread)) {}
    // Blocks until the body returns, because destroying a QThread that still runs aborts the
    // program.
    ~QtPortThread() override { thread_->wait(); }
    QtPortThread(const QtPortThread&) = delete;
    QtPortThread& operator=(const QtPortThread&) = delete;

private:
    std::unique_ptr<QThread> thread_;
};

}  // namespace

QtPortThreads::QtPortThreads(posix::SharedFolder linkFolder, const PerformanceCounter& counter,
                             PortClaims& claims)
    : linkFolder_(std::move(linkFolder)), counter_(counter), claims_(claims) {}

std::unique_ptr<PortThreads::Thread> QtPortThreads::start(
    std::function<void(const PortPlatform&)> body) {
    // Captures this, so the QtPortThreads must outlive the threads it starts.
    std::unique_ptr<QThread> thread(QThread::create([this, body = std::move(body)] {
        // Made on this thread: QThread gives it its own event dispatcher.
        QtEventPump pump;
        QtSerialChannel channel(linkFolder_);
        body(
            PortPlatform{.channel = channel, .pump = pump, .counter = counter_, .claims = claims_});
    }));
    thread->start();
    // A short body may be over already: finished counts as started.
    if (!thread->isRunning() && !thread->isFinished()) {
        return nullptr;  // the system gave no thread
    }
    return std::make_unique<QtPortThread>(std::move(thread));
}

}  // namespace dm::cli
