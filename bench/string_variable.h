#pragma once
// A string for a benchmark to print: the idle program's first variable made a descriptor of
// `text`, whose characters lie right after it.

#include <cstdint>
#include <string_view>

#include "core/runtime.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

namespace basrun::testing {

inline uint16_t string_variable(ProgramRun& run, std::string_view text) {
    auto& memory = run.session->machine().memory();
    const uint16_t ds = run.session->module()->runtime().state().segment();
    const uint16_t descriptor = run.image.layout.variables.front();
    memory.write16(ds, descriptor, uint16_t(text.size()));
    memory.write16(ds, uint16_t(descriptor + 2), uint16_t(descriptor + 4));
    memory.write_bytes(ds, uint16_t(descriptor + 4), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return descriptor;
}

}  // namespace basrun::testing
