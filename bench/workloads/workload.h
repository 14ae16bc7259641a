#pragma once
// What every C++ workload shares: its command line (the size, as the BASIC program's first
// constant, then how many times to repeat the work) and a barrier that keeps the optimiser from
// merging the repetitions.

#include <cstdint>
#include <cstdlib>

namespace workload {

struct Arguments {
    int64_t size = 0;
    int64_t extra = 0;  // the second constant, for the workloads that have one
    int64_t repeats = 1;
};

// workload SIZE [REPEATS [EXTRA]]
inline Arguments parse(int argc, char** argv) {
    Arguments a;
    if (argc > 1) a.size = std::atoll(argv[1]);
    if (argc > 2) a.repeats = std::atoll(argv[2]);
    if (argc > 3) a.extra = std::atoll(argv[3]);
    return a;
}

// The memory behind `p` may have been read and changed: nothing is carried across.
inline void barrier(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

}  // namespace workload
