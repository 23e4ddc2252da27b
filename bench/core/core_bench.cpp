// Figures for the core's hot paths. onByteReceived must be constant time with
// no allocation: the allocations made inside each timed loop are counted by a
// replaced global operator new and reported per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "link/reply_assembler.hpp"
#include "support/text_routines.hpp"
#include "window/receive_box_sink.hpp"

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

// A window and an assembler whose watcher is already running, so that the
// timed bytes are the ones in the middle of a burst.
struct AssemblerBench {
    AssemblerBench() {
        window.create();
        assembler.setSilenceLimit(20);
        assembler.onByteReceived('+');
    }
    dm::testkit::InMemoryWindow window;
    dm::SteadyPerformanceCounter counter;
    dm::ReceiveBoxSink replySink{window};
    dm::ReplyAssembler assembler{replySink, window, counter};
};

// Bytes 2 to 250 of a burst: each is stored.
void OnByteReceived_Stored(benchmark::State& state) {
    AssemblerBench bench;
    std::uint8_t value = 'a';
    const AllocationCount count;
    for (auto _ : state) {
        bench.assembler.onByteReceived(value);
        value = value == 'z' ? 'a' : value + 1;
    }
    count.report(state, "allocs/byte");
}
BENCHMARK(OnByteReceived_Stored)
    ->Iterations(dm::ReplyAssembler::capacity - 1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// Bytes beyond the 250th of a burst: each is dropped after the same steps.
void OnByteReceived_BufferFull(benchmark::State& state) {
    AssemblerBench bench;
    for (std::size_t i = 1; i < dm::ReplyAssembler::capacity; ++i) {
        bench.assembler.onByteReceived('x');
    }
    const AllocationCount count;
    for (auto _ : state) {
        bench.assembler.onByteReceived('y');
    }
    count.report(state, "allocs/byte");
}
BENCHMARK(OnByteReceived_BufferFull);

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
