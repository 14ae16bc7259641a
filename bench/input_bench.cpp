// INPUT's number parsing: items per second read from redirected standard input (a line through
// the line editor from DOS handle 0, then parse_item per item), the parse alone on the same text, and the C library's
// strtod on the same text in the same run, for scale.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/input_statements.h"
#include "console/item_parser.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;

namespace {

constexpr int ITEMS_PER_LINE = 6;

// One line of six numbers of the forms INPUT meets: plain integers, decimals, exponents.
const std::string& line_text() {
    static const std::string line = "12345, -3.25, 6.02E23, 0.000125, 987654321, -42.5D-3";
    return line;
}

void parse_items(const std::string& text, std::vector<double>& out) {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    size_t at = 0;
    for (int i = 0; i < ITEMS_PER_LINE; ++i) {
        const auto item = console::parse_item(bytes, at, console::TypeCode::Double);
        out.push_back(std::get<double>(item.value));
        at = item.next + 1;
    }
}

void redirected_input(benchmark::State& bench) {
    // Standard input never ends: the line again and again.
    const std::string line = line_text() + "\r\n";
    size_t offset = 0;
    auto run = testing::idle_program(0x200, [&](platform::MachineConfig& config) {
        auto& in = config.standard_handles[platform::StandardStream::Input];
        in.kind = platform::HandleKind::Redirected;
        in.read = [&](std::span<uint8_t> into) {
            for (auto& byte : into) {
                byte = uint8_t(line[offset]);
                offset = (offset + 1) % line.size();
            }
            return into.size();
        };
    });
    auto& module = *run->session->module();
    auto& editor = module.line_editor;
    std::vector<double> values;
    for (auto _ : bench) {
        values.clear();
        editor.line_editor();
        const auto text = editor.line();
        parse_items(std::string(text.begin(), text.end()), values);
        benchmark::DoNotOptimize(values.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * ITEMS_PER_LINE);
}
BENCHMARK(redirected_input);

void parse_item_alone(benchmark::State& bench) {
    std::vector<double> values;
    for (auto _ : bench) {
        values.clear();
        parse_items(line_text(), values);
        benchmark::DoNotOptimize(values.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * ITEMS_PER_LINE);
}
BENCHMARK(parse_item_alone);

// strtod reads neither D exponents nor blanks inside numbers: the same line with E.
void strtod_same_text(benchmark::State& bench) {
    std::string text = line_text();
    for (auto& c : text)
        if (c == 'D') c = 'E';
    std::vector<double> values;
    for (auto _ : bench) {
        values.clear();
        const char* at = text.c_str();
        for (int i = 0; i < ITEMS_PER_LINE; ++i) {
            char* end = nullptr;
            values.push_back(std::strtod(at, &end));
            at = *end == ',' ? end + 1 : end;
        }
        benchmark::DoNotOptimize(values.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * ITEMS_PER_LINE);
}
BENCHMARK(strtod_same_text);

}  // namespace

BENCHMARK_MAIN();
