// Compile speed: a generated program of many ordinary statements through the whole compiler,
// reported as source lines per second.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "compiler/codegen.h"

namespace {

// Builds source whose size grows linearly: two header lines, then a DECLARE, a CALL and a 14-line
// SUB per procedure, so 20 procedures give 2 + 20 * 16 = 322 lines. The program is compiled but
// not run here.
std::string generated_program(int procedures) {
    std::string source = "DEFINT A-Z\nDIM SHARED table(100)\n";
    for (int p = 0; p < procedures; ++p) source += fmt::format("DECLARE SUB work{} (n)\n", p);
    for (int p = 0; p < procedures; ++p) source += fmt::format("CALL work{}({})\n", p, p);
    for (int p = 0; p < procedures; ++p) {
        source += fmt::format("SUB work{} (n)\n", p);
        source += "    total& = 0: name$ = \"\"\n";
        source += "    FOR i = 1 TO n\n        total& = total& + i * 2 - (i MOD 3)\n";
        source += "        IF total& > 1000 THEN total& = total& \\ 2 ELSE total& = total& + 1\n";
        source += "        name$ = LEFT$(name$ + CHR$(65 + i MOD 26), 20)\n    NEXT i\n";
        source +=
            "    SELECT CASE n\n    CASE 0: table(0) = 1\n    CASE 1 TO 10: table(n) = n\n    CASE ELSE: table(1) = "
            "2\n    END SELECT\n";
        source += "    DO WHILE n > 0: n = n - 1: LOOP\nEND SUB\n";
    }
    return source;
}

void compile_lines(benchmark::State& bench) {
    const std::string source = generated_program(int(bench.range(0)));
    int64_t lines = 0;
    // Each source line ends in a newline, so counting them gives the line count; a line holding
    // several statements joined by colons counts once.
    for (const char c : source) lines += c == '\n';
    for (auto _ : bench) {
        auto result = basrun::compiler::compile_program(source, "BENCH.BAS", {});
        // A failed compile ends the benchmark with the first message, or with "no image" when
        // there is none, so no rate is reported for a program that did not compile.
        if (!result.compiled) {
            bench.SkipWithError(result.messages.empty() ? "no image" : result.messages.front().c_str());
            return;
        }
        benchmark::DoNotOptimize(result.compiled->image);
    }
    bench.counters["lines/s"] =
        benchmark::Counter(double(lines * int64_t(bench.iterations())), benchmark::Counter::kIsRate);
}
// 322 and 1282 lines: a rate that drops at the larger size shows compile time growing faster than
// the source.
BENCHMARK(compile_lines)->Arg(20)->Arg(80);

}  // namespace

BENCHMARK_MAIN();
