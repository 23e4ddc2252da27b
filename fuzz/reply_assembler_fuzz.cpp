// The reply assembler fed arbitrary bytes with arbitrary silences between
// them, on the in-memory window's virtual clock: no real time decides
// anything, and every publication happens at an exact moment. Each published
// reply, and when it is published, is compared with a model of the silence
// rule: the ticks of 4 ms keep their phase from a reply's first byte, and a
// reply ends at the 20th tick boundary after its last byte; it holds at most
// its first 250 bytes and leaves out zero bytes; bytes that arrive while a
// reply is being shown begin the next reply.
//
// The input is a list of steps of three bytes, a control byte, a gap and a
// value:
//   bits 0-5 of the control and the gap: the silence before the step, in
//            steps of 2 ms and of 8 us
//   bit 6: deliver the step's bytes while the next reply is being shown, if
//          one is shown before the step's time; else at its time
//   bit 7: the value is delivered 64 times in one delivery; else once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "in_memory_window.hpp"
#include "link/reply_assembler.hpp"

namespace {

using dm::Text;
using dm::fuzz::require;
using Time = std::chrono::nanoseconds;

constexpr std::size_t capacity = dm::ReplyAssembler::capacity;
constexpr Time tick = dm::ReplyAssembler::tick;

// The silence rule on its own.
class SilenceModel {
public:
    void receive(Time at, const Text& bytes) {
        if (!collecting_) {
            collecting_ = true;
            began_ = at;
            buffer_.clear();
        }
        for (const char byte : bytes) {
            if (buffer_.size() < capacity) {
                buffer_.push_back(byte);
            }
        }
        due_ = began_ + ((at - began_) / tick + dm::ReplyAssembler::silenceTicks) * tick;
    }

    // The reply the model publishes at `at`, if one is due then.
    std::optional<Text> publishAt(Time at) {
        if (!collecting_ || at != due_) {
            return std::nullopt;
        }
        collecting_ = false;
        Text reply;
        for (const char byte : buffer_) {
            if (byte != 0) {
                reply.push_back(byte);
            }
        }
        return reply;
    }

    bool collecting() const { return collecting_; }

private:
    bool collecting_ = false;
    Time began_{};
    Time due_{};
    Text buffer_;
};

class Harness final : public dm::ReplySink {
public:
    Harness() { window.create(); }

    bool accepting() const override { return true; }

    void show(const Text& reply) override {
        const std::optional<Text> expected = model.publishAt(window.clock().now());
        require(expected.has_value(), "a reply is published at the 20th tick after its last byte");
        require(reply == *expected, "a reply is its first 250 bytes, zero bytes left out");
        ++published;
        for (const Text& bytes : std::exchange(whileShowing, {})) {
            deliver(bytes);
            require(assembler.state() == dm::ReplyAssembler::State::collecting,
                    "a byte while a reply is shown begins the next reply");
        }
    }

    void deliver(const Text& bytes) {
        model.receive(window.clock().now(), bytes);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has
        // them
        assembler.onBytesReceived(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        require(!assembler.replyArrived(), "every delivery clears replyArrived");
    }

    // Pumps until `at`; a publication meanwhile takes the bytes held for it.
    void step(Time silence, const Text& bytes, bool duringShowing) {
        if (duringShowing) {
            whileShowing.push_back(bytes);
        }
        window.pumpFor(silence);
        if (duringShowing && !whileShowing.empty()) {
            whileShowing.clear();
            deliver(bytes);  // no reply was shown meanwhile: at its time
        }
        if (!duringShowing) {
            deliver(bytes);
        }
    }

    void finish() {
        window.pumpFor(std::chrono::seconds(1));
        require(!model.collecting(), "every reply is published once its silence has passed");
        require(assembler.state() == dm::ReplyAssembler::State::idle, "the assembler is idle");
        require(published == 0 || assembler.replyArrived(),
                "replyArrived is raised once the last reply is shown");
    }

    dm::testkit::InMemoryWindow window;
    dm::ReplyAssembler assembler{*this, window, window.counter()};
    SilenceModel model;
    std::vector<Text> whileShowing;
    int published = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness harness;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        const std::uint8_t control = data[i];
        const Time silence = std::chrono::milliseconds(2) * (control & 0x3F) +
                             std::chrono::microseconds(8) * data[i + 1];
        const Text bytes((control & 0x80) != 0 ? 64 : 1, static_cast<char>(data[i + 2]));
        harness.step(silence, bytes, (control & 0x40) != 0);
    }
    harness.finish();
    return 0;
}
