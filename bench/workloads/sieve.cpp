// sieve.bas in C++: a segmented sieve on 16-bit arrays; prints the primes below SIZE and the
// inner operations of one repetition times the repetitions.

#include <cmath>
#include <cstdio>
#include <vector>

#include "workload.h"

namespace {

constexpr int SEGMENT = 8192;

struct Outcome {
    int64_t found = 0;
    int64_t ops = 0;
};

Outcome sieve(int64_t limit) {
    static int16_t composite[SEGMENT];
    std::vector<int16_t> primes;
    // Trial division is enough for these few numbers. The 1 added covers the truncated square
    // root, so each prime whose square is below limit is in the list.
    const int root = int(std::sqrt(double(limit))) + 1;
    for (int p = 2; p <= root; ++p) {
        int q = 2;
        while (q * q <= p && p % q != 0) ++q;
        if (q * q > p) primes.push_back(int16_t(p));
    }
    Outcome out;
    for (int64_t low = 0; low <= limit - 1; low += SEGMENT) {
        int last = SEGMENT - 1;
        if (low + last > limit - 1) last = int(limit - 1 - low);
        for (int i = 0; i <= last; ++i) composite[i] = 0;
        for (const int16_t p : primes) {
            int64_t first = int64_t(p) * p;
            // Rounds low up to a multiple of p: with low 8192 and p 3, 8194 / 3 * 3 gives 8193,
            // which is index 1 of the segment.
            if (first < low) first = (low + p - 1) / p * p;
            if (first - low <= last) {
                for (int i = int(first - low); i <= last; i += p) composite[i] = 1;
                // Counts the marks just made without a counter in the loop: last 8191, offset 1
                // and p 3 give 8190 / 3 + 1 = 2731.
                out.ops += (last - (first - low)) / p + 1;
            }
        }
        for (int i = 0; i <= last; ++i)
            if (composite[i] == 0) ++out.found;
        // One operation an entry for the clearing and one for the counting scan.
        out.ops += 2 * (last + 1);
        workload::barrier(composite);
    }
    // No prime marks 0 or 1, so the scan counted both. For limit 10 the unmarked entries are 0, 1,
    // 2, 3, 5 and 7: six, less two, leaves four primes.
    if (limit >= 2) out.found -= 2;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    Outcome out;
    for (int64_t r = 0; r < arguments.repeats; ++r) out = sieve(arguments.size);
    std::printf(" %lld  %lld \n", (long long)out.found, (long long)(out.ops * arguments.repeats));
}
