// BASIC source into the compiler: any text ends in an image or in diagnostics.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/codegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    basrun::compiler::compile_program(source, "FUZZ.BAS", {});
    return 0;
}
