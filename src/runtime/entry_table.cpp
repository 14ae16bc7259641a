/*
 * Fills the table through which a program's numbered run-time calls reach their C++ routines.
 * Placeholders go in first, then two routines that only raise an error, then what each component
 * binds for itself. The RuntimeModule constructor calls it from its body, when every component has
 * been built.
 */
#include "runtime/runtime_module.h"

#include <fmt/format.h>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"

namespace basrun::runtime {

using core::raise_error;
using core::Runtime;

// The order must stay: a placeholder loop run later would overwrite the real routines. The
// placeholders capture the number by value, so each reports its own, but hold rt by reference, so
// it must outlive the table.
void RuntimeModule::fill_entry_table(Runtime& rt) {
    using platform::far_routine;
    // Every number first reaches a routine of its own that says it is not built yet; the
    // components below replace them with theirs.
    for (uint16_t number = 0; number < abi::ROUTINE_COUNT; ++number)
        rt.bind(number,
                [&rt, number](platform::Cpu&) { rt.not_implemented(fmt::format("run-time routine {}", number)); });
    rt.bind(abi::FEATURE_NOT_OFFERED,
            far_routine([&rt]() { raise_error(rt, abi::error::ADVANCED_FEATURE_UNAVAILABLE); }));
    rt.bind(abi::ILLEGAL_FUNCTION_ONLY, far_routine([&rt]() { raise_error(rt, abi::error::ILLEGAL_FUNCTION_CALL); }));

    // A new component with numbered routines needs its call in this list; without one its numbers
    // keep the placeholder unless something else binds them.
    startup.bind_routines();
    frames.bind_routines();
    program_end.bind_routines();
    patch_trap.bind_routines();
    fp_support.bind_routines();
    memory_statements.bind_routines();
    strings.bind_routines();
    string_functions.bind_routines();
    environment_strings.bind_routines();
    errors.bind_routines();
    far_heap.bind_routines();
    arrays.bind_routines();
    numeric.bind_routines();
    binary_conversions.bind_routines();
    random_numbers.bind_routines();
    ctrl_break.bind_routines();
    critical_errors.bind_routines();
    number_strings.bind_routines();
    print_items.bind_routines();
    print_using.bind_routines();
    input_statements.bind_routines();
    keyboard.bind_routines();
    date_time.bind_routines();
    modes.bind_routines();
    graphics.bind_routines();
    text_screen.bind_routines();
    files.bind_routines();
    text_statements.bind_routines();
    screen_statement.bind_routines();
    directory_statements.bind_routines();
    binary_images.bind_routines();
}

}  // namespace basrun::runtime
