// String space throughput: allocation with assignment, compaction, and appending one character
// at a time, on a running program's run-time module.

#include <benchmark/benchmark.h>

#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "strings/string_functions.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

constexpr uint16_t VARIABLES = 64;
constexpr uint16_t FIRST_VARIABLE = core::RUNTIME_STATE_SIZE + 8;

// Each iteration assigns a fresh 16-character temporary to one of 64 variables, freeing the
// string it held: allocation, the copy and the free.
void assign_temporaries(benchmark::State& bench) {
    auto run = idle_program();
    auto& strings = run->session->module()->strings;
    uint16_t i = 0;
    for (auto _ : bench) {
        const auto made = strings.temporaries().temp_alloc(16);
        strings.string_assign(made.descriptor, uint16_t(FIRST_VARIABLE + 4 * (i++ % VARIABLES)));
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(assign_temporaries);

// Compaction of a string space with holes between 64 live strings.
void compact(benchmark::State& bench) {
    auto run = idle_program();
    auto& strings = run->session->module()->strings;
    for (auto _ : bench) {
        bench.PauseTiming();
        for (uint16_t v = 0; v < VARIABLES; ++v) {
            strings.string_assign(strings.temporaries().temp_alloc(24).descriptor, uint16_t(FIRST_VARIABLE + 4 * v));
            if (v % 2) strings.erase(uint16_t(FIRST_VARIABLE + 4 * (v - 1)));
        }
        bench.ResumeTiming();
        strings.space().string_compact();
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * VARIABLES);
}
BENCHMARK(compact);

// s$ = s$ + CHR$(n) and s$ = s$ + t$ with t$ a one-character temporary, the string growing to
// 250 characters and starting again: the string grows where it lies.
void append(benchmark::State& bench, bool temporary) {
    constexpr uint16_t LENGTH = 250;
    auto run = idle_program();
    auto& module = *run->session->module();
    uint16_t i = 0;
    for (auto _ : bench) {
        if (i++ % LENGTH == 0) module.strings.erase(FIRST_VARIABLE);
        if (temporary)
            module.string_functions.append(module.string_functions.chr('A'), FIRST_VARIABLE);
        else
            module.string_functions.append_character('A', FIRST_VARIABLE);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK_CAPTURE(append, character, false);
BENCHMARK_CAPTURE(append, temporary, true);

}  // namespace

BENCHMARK_MAIN();
