// Programs that read their input, run on the fuzzer's bytes as standard input or as keys
// (input_harness.h): every run ends with the program, a BASIC error or the instruction limit,
// and a fault of any other kind is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "input_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const basrun::fuzz::InputPrograms programs;
    const auto run = programs.run({data, size});
    if (const auto fault = basrun::fuzz::fault_of(run)) {
        std::fprintf(stderr, "%s: %s\n", programs.name(run.input.program).c_str(), fault->c_str());
        std::abort();
    }
    return 0;
}
