// Numbers converted to their PRINT text per second, by type.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "console/number_text.h"

using basrun::console::number_to_text;
using basrun::console::ValueType;

namespace {

// The fixed seed gives the same values on every execution, so results can be compared. Magnitudes
// spread over many decades: a mantissa of 500 with exponent -3 gives 0.5.
std::vector<double> sample_values(ValueType type) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::vector<double> values(4096);
    for (auto& v : values) {
        v = mantissa(random) * std::pow(10.0, exponent(random));
        if (type == ValueType::Single) v = double(float(v));
        // Replaces the scaled value with the low 16 bits of a fresh draw, covering the whole
        // INTEGER range from -32768 to 32767.
        if (type == ValueType::Integer) v = double(int16_t(random()));
    }
    return values;
}

void convert(benchmark::State& bench, ValueType type) {
    const auto values = sample_values(type);
    size_t i = 0;
    // Values are made before timing starts and reused in a circle, so only the conversion and a
    // small indexing cost are measured.
    for (auto _ : bench) benchmark::DoNotOptimize(number_to_text(values[i++ % values.size()], type));
    bench.SetItemsProcessed(int64_t(bench.iterations()));
}
BENCHMARK_CAPTURE(convert, integer, ValueType::Integer);
BENCHMARK_CAPTURE(convert, single, ValueType::Single);
BENCHMARK_CAPTURE(convert, double, ValueType::Double);

}  // namespace

BENCHMARK_MAIN();
