// Image bytes into the loader and the machine: any file is refused, or runs until it ends or
// meets the instruction limit.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    basrun::fuzz::run_bounded(std::span<const uint8_t>(data, size), basrun::fuzz::IMAGE_INSTRUCTION_LIMIT);
    return 0;
}
