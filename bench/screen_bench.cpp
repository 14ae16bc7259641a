// Text-screen statements and mode switches per second, headless, on a running program's
// run-time module: a CLS, a LOCATE and a PRINT for every row of a screen; SCREEN 1 and back.

#include <benchmark/benchmark.h>

#include <string>

#include "console/print_items.h"
#include "console/screen_statement.h"
#include "console/text_statements.h"
#include "runtime/runtime_module.h"
#include "string_variable.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

constexpr uint16_t CLS_OMITTED = 0xFFFF;
constexpr uint8_t ROWS = 24;

// One screen: CLS, then LOCATE r, 1 and PRINT s$ on each row of the text window.
void cls_locate_print(benchmark::State& bench) {
    auto run = idle_program();
    auto& module = *run->session->module();
    const uint16_t descriptor = string_variable(*run, std::string(40, 'l'));
    for (auto _ : bench) {
        module.text_statements.cls(CLS_OMITTED);
        for (uint8_t row = 1; row <= ROWS; ++row) {
            module.text_statements.locate(row, 1, {}, {}, {});
            module.print_items.print_string(descriptor, console::SeparatorCode::Semicolon);
        }
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK(cls_locate_print);

// SCREEN 1, then SCREEN 0: two mode switches, each with its mode set, palette and reset.
void mode_switches(benchmark::State& bench) {
    auto run = idle_program();
    auto& screen = run->session->module()->screen_statement;
    for (auto _ : bench) {
        screen.screen_statement(1, {}, {}, {});
        screen.screen_statement(0, {}, {}, {});
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * 2);
}
BENCHMARK(mode_switches);

}  // namespace

BENCHMARK_MAIN();
