#include "console/number_strings.h"

#include "console/number_text.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/temporaries.h"

namespace basrun::console {

namespace {

namespace routine_number {
constexpr uint16_t HEX = 60, OCT = 76, STR_INTEGER = 208, STR_LONG = 209, STR_SINGLE = 212, STR_DOUBLE = 213;
}  // namespace routine_number

}  // namespace

uint16_t NumberStrings::to_temporary(const std::string& text) {
    auto& s = m_runtime.state();
    m_runtime.memory().write_bytes(s.segment(), core::state::number_text,
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return m_temporaries.temporary_from_bytes(s.address_of(core::state::number_text), uint16_t(text.size()));
}

void NumberStrings::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    auto bind = [&rt](uint16_t number, const char* name, platform::NativeHandler handler) {
        rt.set_entry(number, rt.bind_main_routine(name, std::move(handler)));
    };
    bind(routine_number::STR_INTEGER, "STR$ of an INTEGER",
         far_routine([this](int16_t v) { return to_temporary(integer_text(v)); }));
    bind(routine_number::STR_LONG, "STR$ of a LONG", far_routine([this](int32_t v) { return to_temporary(integer_text(v)); }));
    bind(routine_number::STR_SINGLE, "STR$ of a SINGLE",
         far_routine([this](float v) { return to_temporary(number_to_text(v, ValueType::Single)); }));
    bind(routine_number::STR_DOUBLE, "STR$ of a DOUBLE",
         far_routine([this](double v) { return to_temporary(number_to_text(v, ValueType::Double)); }));
    bind(routine_number::HEX, "HEX$", far_routine([this](uint32_t v) { return to_temporary(hex_text(v)); }));
    bind(routine_number::OCT, "OCT$", far_routine([this](uint32_t v) { return to_temporary(octal_text(v)); }));
}

}  // namespace basrun::console
