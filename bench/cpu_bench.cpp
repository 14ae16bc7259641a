// Bytecode instructions per second on a tight counted loop, beside the same loop compiled
// natively, and the ratio of the two.
//
//   sum = 0: FOR i = 0 TO n - 1: sum = sum + i: NEXT      (INTEGER arithmetic, wrapping)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native.h"
#include "platform/memory.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t CODE = 0x1000;
constexpr uint16_t DATA = 0x2000;
constexpr uint16_t ITERATIONS = 30000;
// From the label to the jump: four instructions add i to sum, five step i and keep a copy, three
// compare and branch. The five before the label and the final hlt are left out.
constexpr int INSTRUCTIONS_PER_ITERATION = 12;

// The loop as compiled code: i at [BP-2], sum at [BP-4].
Assembler counted_loop() {
    Assembler a({CODE, 0});
    Label top = a.new_label();
    a.adjsp(-4).push(0).st16_loc(-2).push(0).st16_loc(-4);
    a.bind(top);
    a.ld16_loc(-4).ld16_loc(-2).add().st16_loc(-4);
    // The dup leaves the new i on the stack after the store, so the compare below needs no reload.
    // The test comes last, so the body runs once before i is first compared.
    a.ld16_loc(-2).push(1).add().dup().st16_loc(-2);
    a.push(ITERATIONS).cmp().jl(top);
    a.hlt();
    return a;
}

// The cpu is built from references to memory and natives, so both must stay declared before it.
struct LoopMachine {
    Memory memory;
    NativeTable natives;
    Cpu cpu{memory, natives};

    LoopMachine() { counted_loop().load_into(memory); }

    // Puts every register the loop relies on back to its starting value and clears the halt left
    // by the previous hlt, so one loaded program can be run repeatedly. The code zeroes its own
    // locals.
    uint64_t run_once() {
        Registers& r = cpu.regs();
        r.cs() = CODE;
        r.ip = 0;
        r.ds() = r.ss() = DATA;
        r.sp() = r.bp() = 0xFF00;
        r.flags = flag::FIXED_ONES | flag::IF;
        cpu.clear_halt();
        return cpu.run(UINT64_MAX);
    }
    // Reads the local at [BP-4] straight from memory, which still holds it after the halt; BP must
    // match the 0xFF00 set in run_once.
    uint16_t sum() { return memory.read16(DATA, 0xFF00 - 4); }
};

uint16_t native_loop(uint16_t iterations) {
    uint16_t sum = 0;
    for (uint16_t i = 0; i < iterations; ++i) {
        // The cast wraps the sum at 65536 as the 16-bit store does: 0 to 29999 adds up to
        // 449985000, which leaves 14824.
        sum = uint16_t(sum + i);
        // Forces the sum to exist on each pass; otherwise the compiler could replace the loop with
        // a formula.
        benchmark::DoNotOptimize(sum);
    }
    return sum;
}

double native_seconds_per_run() {
    constexpr int RUNS = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < RUNS; ++i) benchmark::DoNotOptimize(native_loop(ITERATIONS));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / RUNS;
}

void BM_BytecodeCountedLoop(benchmark::State& state) {
    LoopMachine machine;
    uint64_t instructions = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) instructions += machine.run_once();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Each run starts from zero, so checking the last run's sum is enough, and doing it here keeps
    // it out of the timing.
    if (machine.sum() != native_loop(ITERATIONS)) state.SkipWithError("wrong sum");

    const double bytecode_seconds_per_run = elapsed.count() / double(state.iterations());
    state.counters["instructions"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    state.counters["instr_per_loop"] = INSTRUCTIONS_PER_ITERATION;
    state.counters["slowdown_vs_native"] = bytecode_seconds_per_run / native_seconds_per_run();
}
BENCHMARK(BM_BytecodeCountedLoop)->Unit(benchmark::kMicrosecond);

void BM_NativeCountedLoop(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(native_loop(ITERATIONS));
    state.counters["loops"] = benchmark::Counter(double(state.iterations()) * ITERATIONS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NativeCountedLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
