// BASIC source compiled and then run: whatever the compiler accepts runs without a host fault.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/codegen.h"
#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const auto result = basrun::compiler::compile_program(source, "FUZZ.BAS", {});
    // Inputs the compiler refuses teach this target nothing; compile_source covers them.
    if (!result.compiled) return -1;
    basrun::fuzz::run_bounded(result.compiled->image.file, basrun::fuzz::PROGRAM_INSTRUCTION_LIMIT);
    return 0;
}
