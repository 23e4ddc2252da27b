// Figures for the core's hot paths. onBytesReceived must be constant time with
// no allocation: the allocations made inside each timed loop are counted by a
// replaced global operator new and reported per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "link/reply_assembler.hpp"
#include "receive_box_sink.hpp"
#include "support/text_routines.hpp"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Counts the allocations between its creation and report().
class AllocationCount {
public:
    AllocationCount() : start_(allocations.load()) {}
    void report(benchmark::State& state, const char* name) const {
        const auto made = static_cast<double>(allocations.load() - start_);
        state.counters[name] = benchmark::Counter(made / static_cast<double>(state.iterations()));
    }

private:
    long start_;
};

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the line has them
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A window and an assembler with a reply under way, so that the timed bytes
// are the ones in the middle of a burst. The window's clock is virtual: the
// silence never runs out while the bytes are timed.
struct AssemblerBench {
    AssemblerBench() {
        window.create();
        assembler.onBytesReceived(bytesOf("+"));
    }
    dm::testkit::InMemoryWindow window;
    dm::testkit::ReceiveBoxSink replySink{window};
    dm::ReplyAssembler assembler{replySink, window, window.counter()};
};

// Bytes 2 to 250 of a burst, a delivery each: each is stored.
void OnBytesReceived_Stored(benchmark::State& state) {
    AssemblerBench bench;
    std::string value = "a";
    const AllocationCount count;
    for (auto _ : state) {
        bench.assembler.onBytesReceived(bytesOf(value));
        value[0] = value[0] == 'z' ? 'a' : static_cast<char>(value[0] + 1);
    }
    count.report(state, "allocs/byte");
}
BENCHMARK(OnBytesReceived_Stored)
    ->Iterations(dm::ReplyAssembler::capacity - 1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// Bytes beyond the 250th of a burst: each is dropped after the same steps.
void OnBytesReceived_BufferFull(benchmark::State& state) {
    AssemblerBench bench;
    bench.assembler.onBytesReceived(bytesOf(std::string(dm::ReplyAssembler::capacity, 'x')));
    const std::string dropped = "y";
    const AllocationCount count;
    for (auto _ : state) {
        bench.assembler.onBytesReceived(bytesOf(dropped));
    }
    count.report(state, "allocs/byte");
}
BENCHMARK(OnBytesReceived_BufferFull);

// The processor time of framing one reply, from its delivery to its
// publication in the receive box, the silence timer and the pump's dispatch
// included; the virtual clock leaves out the 80 ms of silence themselves.
void FrameAReply(benchmark::State& state) {
    AssemblerBench bench;
    const std::string reply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";
    for (auto _ : state) {
        bench.assembler.onBytesReceived(bytesOf(reply));
        if (!bench.window.pumpUntil([&] { return bench.assembler.replyArrived(); },
                                    std::chrono::seconds(1))) {
            state.SkipWithError("no reply framed");
            return;
        }
    }
}
BENCHMARK(FrameAReply);

const std::string standardReply = "+++@@@AAA=9600,none,2400,odd,4800,even,1200,none,100,50\r\n";

void ParseParameterReply(benchmark::State& state) {
    const AllocationCount count;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm::parseParameterReply(standardReply));
    }
    count.report(state, "allocs/reply");
}
BENCHMARK(ParseParameterReply);

// A reply of exactly 250 bytes, the most the assembler publishes.
std::string replyOf250Bytes() {
    std::string reply(dm::commandPrefix);
    while (reply.size() < dm::ReplyAssembler::capacity) {
        reply += "115200,even,";
    }
    reply.resize(dm::ReplyAssembler::capacity);
    return reply;
}

void SplitText_250ByteReply(benchmark::State& state) {
    const std::string reply = replyOf250Bytes();
    std::vector<dm::Text> items;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dm::splitText(reply, ",", 0, items));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(SplitText_250ByteReply);

}  // namespace
