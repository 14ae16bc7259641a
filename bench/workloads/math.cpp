// math.bas in C++: std::sin, std::exp and std::log on the same DOUBLE arguments.

#include <cmath>
#include <cstdio>

#include "workload.h"

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    double sum = 0;
    for (int64_t r = 0; r < arguments.repeats; ++r) {
        sum = 0;
        for (int64_t i = 1; i <= arguments.size; ++i) {
            const double x = double(i) / double(arguments.size);
            sum = sum + std::sin(x) + std::exp(x) + std::log(x);
        }
        workload::barrier(&sum);
    }
    std::printf(" %.15g  %lld \n", sum, (long long)(3 * arguments.size * arguments.repeats));
}
