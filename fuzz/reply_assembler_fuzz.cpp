// The reply assembler fed arbitrary bytes with arbitrary silences between
// them, on a counter that only this harness moves: no real time decides
// anything. Every published reply, and when it is published, is compared with
// a model of the silence rule: a reply ends after 20 silent ticks of 4 ms,
// holds at most its first 250 bytes and leaves out zero bytes; bytes that
// arrive while a reply is being published belong to no reply.
//
// The input is a list of steps of two bytes, a control byte and a value:
//   bits 0-4 of the control: silent ticks before the step, when bit 6 is set
//   bit 5: deliver the step's bytes while the reply those ticks end is being
//          published (if they end one)
//   bit 7: the value is delivered (next byte + 1) times; else once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "in_memory_window.hpp"
#include "link/reply_assembler.hpp"
#include "window/receive_box_sink.hpp"

namespace {

using dm::Control;
using dm::Text;
using dm::fuzz::require;

constexpr int silenceLimit = 20;
constexpr std::size_t capacity = 250;
// Only a hang takes this long; every wait below normally ends in microseconds.
constexpr auto hangLimit = std::chrono::seconds(60);

// Wakes whoever waits for a change of the counter or of the pump.
class Signal {
public:
    void changed() {
        {
            const std::lock_guard<std::mutex> held(lock_);
            ++version_;
        }
        changed_.notify_all();
    }

    // Waits until `holds`, tested after every change; false on a hang.
    bool waitFor(const std::function<bool()>& holds) {
        const auto until = std::chrono::steady_clock::now() + hangLimit;
        std::unique_lock<std::mutex> held(lock_);
        while (true) {
            const std::uint64_t seen = version_;
            held.unlock();
            if (holds()) {
                return true;
            }
            held.lock();
            if (!changed_.wait_until(held, until, [&] { return version_ != seen; })) {
                return false;
            }
        }
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;
};

// A counter that lets through only as many readings as the harness allows;
// each reading finds it one 4-ms tick further on, so a tick's busy wait takes
// exactly two readings. A watcher thread that has read it is counted until
// the thread has ended.
class LockstepCounter final : public dm::PerformanceCounter {
public:
    static constexpr std::int64_t countsPerSecond = 1'000'000;
    static constexpr std::int64_t countsPerTick =
        countsPerSecond * dm::ReplyAssembler::tickMicroseconds / 1'000'000;

    LockstepCounter(Signal& signal, std::function<void()> onThreadEnd)
        : signal_(signal), onThreadEnd_(std::move(onThreadEnd)) {}

    std::int64_t frequency() const override { return countsPerSecond; }

    std::int64_t now() const override {
        // Constructed at a thread's first reading, destroyed at its end.
        thread_local const ThreadMark mark(*this);
        (void)mark;
        std::unique_lock<std::mutex> held(lock_);
        ++waiting_;
        held.unlock();
        signal_.changed();
        held.lock();
        allowed_changed_.wait(held, [this] { return allowed_ > 0 || runningFree_; });
        --waiting_;
        if (!runningFree_) {
            --allowed_;
        }
        value_ += countsPerTick;
        return value_;
    }

    void allowTicks(int ticks) {
        {
            const std::lock_guard<std::mutex> held(lock_);
            allowed_ += 2 * ticks;
        }
        allowed_changed_.notify_all();
    }

    // A watcher has used every reading allowed and waits at the next one.
    bool readerHeld() const {
        const std::lock_guard<std::mutex> held(lock_);
        return allowed_ == 0 && waiting_ > 0;
    }

    bool readingsLeft() const {
        const std::lock_guard<std::mutex> held(lock_);
        return allowed_ > 0;
    }

    int threadsAlive() const {
        const std::lock_guard<std::mutex> held(lock_);
        return threadsAlive_;
    }

    void runFree() {
        {
            const std::lock_guard<std::mutex> held(lock_);
            runningFree_ = true;
        }
        allowed_changed_.notify_all();
    }

private:
    struct ThreadMark {
        explicit ThreadMark(const LockstepCounter& counter) : counter(counter) {
            const std::lock_guard<std::mutex> held(counter.lock_);
            ++counter.threadsAlive_;
            require(counter.threadsAlive_ == 1, "at most one watcher is alive");
        }
        ~ThreadMark() {
            {
                const std::lock_guard<std::mutex> held(counter.lock_);
                --counter.threadsAlive_;
            }
            counter.signal_.changed();
            counter.onThreadEnd_();
        }
        const LockstepCounter& counter;
    };

    Signal& signal_;
    std::function<void()> onThreadEnd_;
    mutable std::mutex lock_;
    mutable std::condition_variable allowed_changed_;
    mutable std::int64_t value_ = 0;
    mutable int waiting_ = 0;
    mutable int threadsAlive_ = 0;
    mutable int allowed_ = 0;
    bool runningFree_ = false;
};

// The window's pump, counting the hand-overs the watcher posts.
class CountingPump final : public dm::EventPump {
public:
    CountingPump(dm::EventPump& inner, Signal& signal) : inner_(inner), signal_(signal) {}
    void pumpUntilDue(std::int64_t dueTime100ns) override { inner_.pumpUntilDue(dueTime100ns); }
    void post(std::function<void()> call) override {
        {
            const std::lock_guard<std::mutex> held(lock_);
            ++posts_;
        }
        inner_.post(std::move(call));
        signal_.changed();
    }
    int posts() const {
        const std::lock_guard<std::mutex> held(lock_);
        return posts_;
    }

private:
    dm::EventPump& inner_;
    Signal& signal_;
    mutable std::mutex lock_;
    int posts_ = 0;
};

// The silence rule on paper.
class SilenceModel {
public:
    bool collecting() const { return collecting_; }
    int ticksToPublication() const { return silenceLimit - silentTicks_; }

    void receive(std::uint8_t byte) {
        if (!collecting_) {
            collecting_ = true;
            buffer_.clear();
        }
        silentTicks_ = 0;
        if (buffer_.size() < capacity) {
            buffer_.push_back(byte);
        }
    }

    // True when these ticks end the reply.
    bool passTicks(int ticks) {
        if (!collecting_) {
            return false;
        }
        silentTicks_ += ticks;
        if (silentTicks_ < silenceLimit) {
            return false;
        }
        Text reply;
        for (const std::uint8_t byte : buffer_) {
            if (byte != 0) {
                reply.push_back(static_cast<char>(byte));
            }
        }
        published.push_back(reply);
        collecting_ = false;
        return true;
    }

    std::vector<Text> published;

private:
    bool collecting_ = false;
    int silentTicks_ = 0;
    std::vector<std::uint8_t> buffer_;
};

class Harness {
public:
    Harness() {
        window.setEventHandler([this](dm::WindowEvent event, std::optional<Control> control) {
            if (event == dm::WindowEvent::textChanged && control == Control::接收数据文本框) {
                require(!assembler.replyArrived(),
                        "the receive box holds the reply before replyArrived is raised");
                published.push_back(window.getText(Control::接收数据文本框));
            }
        });
        window.create();
        assembler.setSilenceLimit(silenceLimit);
    }

    ~Harness() {
        counter.runFree();
        assembler.stopWatcher();
        require(window.offThreadCalls() == 0,
                "the watcher touched the window only through the hand-over");
    }

    // Lets `ticks` silent ticks pass; when they end a reply, `duringPublication`
    // runs while the watcher waits to hand the reply over.
    void passTicks(int ticks, const std::function<void()>& duringPublication) {
        if (!model.collecting()) {
            model.passTicks(ticks);  // nobody counts them
            return;
        }
        const int counted = std::min(ticks, model.ticksToPublication());
        counter.allowTicks(counted);
        const bool ends = model.passTicks(counted);
        require(signal.waitFor([&] { return counter.readerHeld() || pump.posts() > handOvers; }),
                "the watcher neither waits for the counter nor publishes");
        if (!ends) {
            require(counter.readerHeld() && pump.posts() == handOvers,
                    "no reply before 20 silent ticks");
            return;
        }
        require(pump.posts() == handOvers + 1 && !counter.readingsLeft(),
                "a reply after exactly 20 silent ticks");
        ++handOvers;
        duringPublication();
        require(window.pumpUntil(
                    [&] {
                        return published.size() == model.published.size() &&
                               assembler.replyArrived() && counter.threadsAlive() == 0;
                    },
                    hangLimit),
                "the reply is published and its watcher ends");
        model.passTicks(ticks - counted);
    }

    void deliver(std::uint8_t byte, int times, bool lost) {
        const bool startsReply = !model.collecting() && !lost;
        for (int i = 0; i < times; ++i) {
            assembler.onByteReceived(byte);
            require(!assembler.replyArrived(), "every byte clears replyArrived");
            if (!lost) {
                model.receive(byte);
            }
        }
        if (startsReply) {
            require(signal.waitFor([&] { return counter.readerHeld(); }),
                    "the first byte of a reply starts a watcher");
        }
    }

    void finish() {
        passTicks(silenceLimit, [] {});
        require(published == model.published, "the published replies follow the silence rule");
    }

    Signal signal;
    dm::testkit::InMemoryWindow window;
    CountingPump pump{window, signal};
    LockstepCounter counter{signal, [this] { window.post([] {}); }};
    dm::ReceiveBoxSink replySink{window};
    dm::ReplyAssembler assembler{replySink, pump, counter};
    SilenceModel model;
    std::vector<Text> published;
    int handOvers = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    std::size_t i = 0;
    while (i + 1 < size) {
        const std::uint8_t control = data[i];
        const std::uint8_t value = data[i + 1];
        i += 2;
        int times = 1;
        if ((control & 0x80) != 0 && i < size) {
            times = data[i] + 1;
            ++i;
        }
        const int ticks = (control & 0x40) != 0 ? control & 0x1F : 0;
        const bool duringPublication = (control & 0x20) != 0;
        bool delivered = false;
        harness.passTicks(ticks, [&] {
            if (duringPublication) {
                harness.deliver(value, times, true);
                delivered = true;
            }
        });
        if (!delivered) {
            harness.deliver(value, times, false);
        }
    }
    harness.finish();
    return 0;
}
