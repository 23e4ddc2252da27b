#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "fake_serial_channel.hpp"
#include "in_memory_window.hpp"
#include "scripted_instrument.hpp"
#include "serial/port_enumerator.hpp"
#include "station/port_threads.hpp"
#include "station/port_watch.hpp"

namespace dm::cli {

// The ports a station sees in a test: which COM numbers are present, as the
// watch answers and as the port list shows them; plugging and unplugging one
// is noted as the platform's notification would.
class FakePorts final : public PortWatch, public PortEnumerator {
public:
    explicit FakePorts(std::set<std::int32_t> present) : present_(std::move(present)) {}

    void plug(std::int32_t comNumber) {
        {
            const std::lock_guard held(lock_);
            present_.insert(comNumber);
        }
        noteChange();
    }
    void unplug(std::int32_t comNumber) {
        {
            const std::lock_guard held(lock_);
            present_.erase(comNumber);
        }
        noteDeparture(comNumber);
    }
    // The port list has been looked at this many times.
    int listings() const { return listings_.load(); }

    bool isPresent(std::int32_t comNumber) const override {
        const std::lock_guard held(lock_);
        return present_.contains(comNumber);
    }
    std::vector<Text> presentFriendlyNames() override {
        std::vector<Text> names;
        {
            const std::lock_guard held(lock_);
            for (const std::int32_t number : present_) {
                names.push_back("Port (COM" + std::to_string(number) + ")");
            }
        }
        ++listings_;
        return names;
    }

private:
    mutable std::mutex lock_;
    std::set<std::int32_t> present_;
    std::atomic<int> listings_{0};
};

// Station ports on the test kit: each port's thread makes its own in-memory
// window (its event pump, on real time: the station's main thread, the
// watch and Ctrl+C act from other threads) and a scripted channel with its
// instrument, which
// `arrange` prepares there before the port's loop runs (the port's number is
// the channel's by the time a command goes out).
class FakePortThreads final : public PortThreads {
public:
    using Arrange = std::function<void(ScriptedInstrument&, testkit::FakeSerialChannel&)>;

    FakePortThreads(const PerformanceCounter& counter, PortClaims& claims, Arrange arrange)
        : counter_(counter), claims_(claims), arrange_(std::move(arrange)) {}

    std::unique_ptr<Thread> start(std::function<void(const PortPlatform&)> body) override {
        return std::make_unique<Joined>(std::thread([this, body = std::move(body)] {
            testkit::InMemoryWindow window(testkit::TestClock::Kind::realTime);
            testkit::FakeSerialChannel channel(window);
            channel.paceAtLineSpeed(true);
            ScriptedInstrument instrument(channel);
            if (arrange_) {
                arrange_(instrument, channel);
            }
            body(PortPlatform{
                .channel = channel, .pump = window, .counter = counter_, .claims = claims_});
        }));
    }

private:
    class Joined final : public Thread {
    public:
        explicit Joined(std::thread thread) : thread_(std::move(thread)) {}
        ~Joined() override { thread_.join(); }
        Joined(const Joined&) = delete;
        Joined& operator=(const Joined&) = delete;

    private:
        std::thread thread_;
    };

    const PerformanceCounter& counter_;
    PortClaims& claims_;
    Arrange arrange_;
};

}  // namespace dm::cli
