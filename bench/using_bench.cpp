// PRINT USING items per second, beside snprintf doing the equivalent formatting in the same run:
// the number layout alone, and whole items through the item routine of a running program with
// the format scanned between them and the text written to the screen.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/print_items.h"
#include "console/print_using.h"
#include "console/using_format.h"
#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "string_variable.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

// "#####.##": what "%8.2f" writes for the values below.
const std::string FORMAT = "#####.##";

std::vector<double> sample_values() {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-9999.0, 99999.0);
    std::vector<double> values(4096);
    for (auto& v : values) v = value(random);
    return values;
}

console::UsingField scanned_field() {
    std::string literals;
    return console::scan_next_field({reinterpret_cast<const uint8_t*>(FORMAT.data()), FORMAT.size()}, 0, literals)
        .field;
}

void layout(benchmark::State& bench) {
    const auto values = sample_values();
    const auto field = scanned_field();
    size_t i = 0;
    for (auto _ : bench)
        benchmark::DoNotOptimize(
            console::format_using_number(values[i++ % values.size()], console::ValueType::Double, field));
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(layout);

void snprintf_layout(benchmark::State& bench) {
    const auto values = sample_values();
    char text[32];
    size_t i = 0;
    for (auto _ : bench) {
        std::snprintf(text, sizeof text, "%8.2f", values[i++ % values.size()]);
        benchmark::DoNotOptimize(text);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(snprintf_layout);

// PRINT USING "#####.##"; v; with the line restarted now and then, so scrolling is not timed.
void print_using_items(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    const uint16_t descriptor = string_variable(*run, FORMAT);
    module.print_using.using_start(descriptor);
    const auto values = sample_values();
    size_t i = 0;
    for (auto _ : bench) {
        module.print_items.print_number(values[i++ % values.size()], console::ValueType::Double,
                                        console::SeparatorCode::Semicolon);
        if (runtime.state().cursor_col() > 60) runtime.state().set_cursor_col(1);
    }
    module.print_items.print_statement_end();
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(print_using_items);

// The same text by snprintf, written to a buffer.
void snprintf_items(benchmark::State& bench) {
    const auto values = sample_values();
    std::string line;
    char text[32];
    size_t i = 0;
    for (auto _ : bench) {
        const int length = std::snprintf(text, sizeof text, "%8.2f", values[i++ % values.size()]);
        line.append(text, size_t(length));
        if (line.size() > 60) line.clear();
        benchmark::DoNotOptimize(line.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(snprintf_items);

}  // namespace

BENCHMARK_MAIN();
