// rnd.bas in C++: the same 24-bit generator from the same seed, each draw a SINGLE added to a
// DOUBLE sum.

#include <cstdint>
#include <cstdio>

#include "workload.h"

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    double sum = 0;
    for (int64_t r = 0; r < arguments.repeats; ++r) {
        uint32_t state = 327680;
        sum = 0;
        for (int64_t i = 1; i <= arguments.size; ++i) {
            state = (state * 16598013u + 12820163u) & 0xFFFFFF;
            sum += double(float(state) / 16777216.0f);
        }
        workload::barrier(&sum);
    }
    std::printf(" %.15g  %lld \n", sum, (long long)(arguments.size * arguments.repeats));
}
