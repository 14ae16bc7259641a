// Programs that name their files and read their data from arbitrary bytes: every run ends in
// results or a BASIC error, never a host fault or a host file outside the drive's folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const basrun::fuzz::FilePrograms programs;
    const auto run = programs.run(std::span(data, size));
    if (basrun::fuzz::file_fault(run)) std::abort();
    return 0;
}
