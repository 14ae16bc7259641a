// Text screen throughput: characters per second through console_put_char, and through the
// console channel's one-piece path for plain strings, on a running program's run-time module.

#include <benchmark/benchmark.h>

#include <string>

#include "console/console_channel.h"
#include "console/print_items.h"
#include "console/text_screen.h"
#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "string_variable.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint16_t LINE_CHARACTERS = 79;

// 79 characters to a line, the cursor then put back to the line's start, so that only the
// writing is timed (scrolling has its own benchmark).
void put_char(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    auto& screen = module.text_screen;
    uint16_t column = 0;
    for (auto _ : bench) {
        screen.console_put_char('x');
        if (++column == LINE_CHARACTERS) {
            column = 0;
            runtime.state().set_cursor_col(1);
        }
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(put_char);

// The same line as one 79-character string through the console channel.
void put_string(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    const uint16_t descriptor = string_variable(*run, std::string(LINE_CHARACTERS, 's'));
    console::PrintChannel& channel = module.console_channel;
    for (auto _ : bench) {
        channel.channel_put_string(descriptor);
        runtime.state().set_cursor_col(1);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * LINE_CHARACTERS);
}
BENCHMARK(put_string);

// PRINT s$; with a 10-character string: the fit check, the one-piece write and the separator,
// as compiled code reaches them through the item routine.
void print_string_items(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    const uint16_t descriptor = string_variable(*run, std::string(10, 'p'));
    auto& items = module.print_items;
    for (auto _ : bench) {
        items.print_string(descriptor, console::SeparatorCode::Semicolon);
        if (runtime.state().cursor_col() > 60) runtime.state().set_cursor_col(1);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(print_string_items);

// PRINT x!; for SINGLE values of assorted sizes: the conversion and the write.
void print_number_items(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    auto& items = module.print_items;
    constexpr float VALUES[] = {1.5f, -0.25f, 12345.67f, 2.0f / 3.0f, 1e-9f, 7.0f, -31999.0f, 6.02e23f};
    size_t i = 0;
    for (auto _ : bench) {
        const float value = VALUES[i++ % std::size(VALUES)];
        items.print_number(value, console::ValueType::Single, console::SeparatorCode::Semicolon);
        if (runtime.state().cursor_col() > 60) runtime.state().set_cursor_col(1);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(print_number_items);

// A carriage return on the window's last row: one BIOS scroll of 24 rows.
void scrolling_newline(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    auto& runtime = module.runtime();
    runtime.state().set_cursor_row(runtime.state().window_bottom());
    for (auto _ : bench) module.text_screen.console_put_char(CARRIAGE_RETURN);
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(scrolling_newline);

}  // namespace

BENCHMARK_MAIN();
