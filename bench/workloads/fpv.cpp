// fpv.bas in C++: S# = S# + SQR(I) * 1.0001 / (I + 1) with a SINGLE counter, the intermediate
// results kept in double as the FP stack keeps them wider than SINGLE.

#include <cmath>
#include <cstdio>

#include "workload.h"

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    double sum = 0;
    for (int64_t r = 0; r < arguments.repeats; ++r) {
        sum = 0;
        for (float i = 1; i <= float(arguments.size); i += 1)
            sum = sum + std::sqrt(double(i)) * double(1.0001f) / (double(i) + 1);
        workload::barrier(&sum);
    }
    std::printf(" %.15g  %lld \n", sum, (long long)(arguments.size * arguments.repeats));
}
