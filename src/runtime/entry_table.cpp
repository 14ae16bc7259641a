#include "runtime/runtime_module.h"

#include <fmt/format.h>

#include "core/basic_error.h"
#include "core/routine_numbers.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"

namespace basrun::runtime {

namespace {

constexpr uint16_t ERROR_ILLEGAL_FUNCTION_CALL = 5;
constexpr uint16_t ERROR_ADVANCED_FEATURE = 73;

}  // namespace

using core::FEATURE_NOT_OFFERED;
using core::ILLEGAL_FUNCTION_ONLY_FIRST;
using core::ILLEGAL_FUNCTION_ONLY_LAST;
using core::is_c_level_routine;
using core::raise_error;
using core::ROUTINE_COUNT;
using core::Runtime;

void RuntimeModule::fill_entry_table(Runtime& rt) {
    using platform::far_routine;
    // Every number first reaches a routine of its own that says it is not built yet; the
    // components below, and later issues, replace them.
    for (uint16_t number = 0; number < ROUTINE_COUNT; ++number) {
        const std::string what = fmt::format("run-time routine {}", number);
        auto handler = [&rt, what](platform::Cpu&) { rt.not_implemented(what); };
        rt.set_entry(number, is_c_level_routine(number) ? rt.bind_c_level_routine(what, handler)
                                                        : rt.bind_main_routine(what, handler));
    }

    const FarAddress advanced = rt.bind_main_routine("feature not offered", far_routine([&rt]() {
        raise_error(rt, ERROR_ADVANCED_FEATURE);
    }));
    const FarAddress advanced_c_level = rt.bind_c_level_routine("feature not offered", far_routine([&rt]() {
        raise_error(rt, ERROR_ADVANCED_FEATURE);
    }));
    for (uint16_t number : FEATURE_NOT_OFFERED)
        rt.set_entry(number, is_c_level_routine(number) ? advanced_c_level : advanced);
    const FarAddress illegal = rt.bind_main_routine("illegal function call", far_routine([&rt]() {
        raise_error(rt, ERROR_ILLEGAL_FUNCTION_CALL);
    }));
    for (uint16_t number = ILLEGAL_FUNCTION_ONLY_FIRST; number <= ILLEGAL_FUNCTION_ONLY_LAST; ++number)
        rt.set_entry(number, illegal);

    startup.bind_routines();
    frames.bind_routines();
    program_end.bind_routines();
    patch_trap.bind_routines();
    fp_support.bind_routines();
    memory_statements.bind_routines();
    strings.bind_routines();
    string_functions.bind_routines();
    errors.bind_routines();
    far_heap.bind_routines();
    arrays.bind_routines();
    numeric.bind_routines();
    ctrl_break.bind_routines();
    critical_errors.bind_routines();
    number_strings.bind_routines();
    print_items.bind_routines();
    modes.bind_routines();
    text_screen.bind_routines();
}

}  // namespace basrun::runtime
