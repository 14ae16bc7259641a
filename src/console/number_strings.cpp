/*
 * Turns number text into temporary strings and binds the routines that do so for each numeric
 * type. Each bound routine formats its argument and passes the text to to_temporary, whose result
 * is the routine's return value.
 */
#include "console/number_strings.h"

#include "abi/routines.h"
#include "console/number_text.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/temporaries.h"

namespace basrun::console {

namespace {

namespace routine = abi::routine;

}  // namespace

// The pool takes an address in emulated memory, so the text must be written to the number buffer
// first. PRINT uses the same buffer, so its contents last only until the next number is formatted.
uint16_t NumberStrings::to_temporary(const std::string& text) {
    auto& s = m_runtime.state();
    m_runtime.memory().write_bytes(s.segment(), core::state::number_text,
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return m_temporaries.temporary_from_bytes(s.address_of(core::state::number_text), uint16_t(text.size()));
}

void NumberStrings::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::STR_INTEGER, far_routine([this](int16_t v) { return to_temporary(integer_text(v)); }));
    rt.bind(routine::STR_LONG, far_routine([this](int32_t v) { return to_temporary(integer_text(v)); }));
    rt.bind(routine::STR_SINGLE,
            far_routine([this](float v) { return to_temporary(number_to_text(v, ValueType::Single)); }));
    rt.bind(routine::STR_DOUBLE,
            far_routine([this](double v) { return to_temporary(number_to_text(v, ValueType::Double)); }));
    rt.bind(routine::HEX, far_routine([this](uint32_t v) { return to_temporary(hex_text(v)); }));
    rt.bind(routine::OCT, far_routine([this](uint32_t v) { return to_temporary(octal_text(v)); }));
}

}  // namespace basrun::console
