/*
 * Builds the parts of the run-time core and connects them. The constructor body first fills the
 * routine table, then gives the string heap and the far heap callbacks into each other, and last
 * sets up the initialiser table. The callbacks and initialisers hold a pointer to this object, so
 * it must stay at its address while they are in use.
 */
#include "core/components.h"

#include <fmt/format.h>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"

namespace basrun::core {

// Members are constructed in the order the class declares them, whatever the order here. The
// strings member must stay declared ahead of string_functions, which is handed it.
Components::Components(Runtime& runtime)
    : startup(runtime),
      frames(runtime),
      program_end(runtime),
      patch_trap(runtime),
      fp_support(runtime),
      memory_statements(runtime),
      strings(runtime),
      string_functions(runtime, strings),
      errors(runtime),
      far_heap(runtime),
      arrays(runtime),
      numeric(runtime),
      ctrl_break(runtime),
      critical_errors(runtime),
      number_strings(runtime),
      print_items(runtime),
      modes(runtime),
      text_screen(runtime) {
    fill_entry_table(runtime);
    // The near data and the far heap trade memory across the end of the data segment.
    far_heap.set_move_high_bound([this](uint16_t high) { return strings.move_high_bound(high); });
    // Growth is judged by comparing the near bound before and after, so the string heap is told
    // false when the attempt gained nothing.
    strings.heap().set_grow_data_segment([this, &runtime] {
        const uint16_t before = runtime.state().near_high_bound();
        far_heap.grow_data_segment();
        return runtime.state().near_high_bound() != before;
    });
    // Asking for the free bytes also packs the far heap, since that comes before the count. The
    // count is widened before the multiplication: 5000 paragraphs are 80000 bytes, too many for 16
    // bits.
    strings.set_far_free_bytes([this] {
        far_heap.pack();
        return uint32_t(far_heap.free_paragraphs_above_data()) * 16;
    });
    // Filling the whole table first gives the positions not set below a routine that can be
    // called.
    initialisers.fill(runtime.do_nothing_routine());
    initialisers[size_t(Component::Core)] =
        runtime.bind_direct_routine("core initialiser", [this] { startup.fill_hook_slots(); });
    initialisers[size_t(Component::Strings)] =
        runtime.bind_direct_routine("strings initialiser", [this] { strings.fill_hook_slots(); });
    initialisers[size_t(Component::Errors)] =
        runtime.bind_direct_routine("error trapping initialiser", [this] { errors.fill_hook_slots(); });
    initialisers[size_t(Component::FormattedOutput)] =
        runtime.bind_direct_routine("formatted output initialiser", [this] { print_items.fill_hook_slots(); });
}

void Components::fill_entry_table(Runtime& rt) {
    using platform::far_routine;
    // Every number first reaches a routine of its own that says it is not built yet; the
    // components below replace them with theirs.
    for (uint16_t number = 0; number < abi::ROUTINE_COUNT; ++number)
        rt.bind(number, [&rt, number](platform::Cpu&) {
            rt.not_implemented(fmt::format("run-time routine {}", number));
        });
    // This and the bindings below must stay after the loop, which would otherwise put its
    // placeholders over them.
    rt.bind(abi::FEATURE_NOT_OFFERED,
            far_routine([&rt]() { raise_error(rt, abi::error::ADVANCED_FEATURE_UNAVAILABLE); }));
    rt.bind(abi::ILLEGAL_FUNCTION_ONLY, far_routine([&rt]() { raise_error(rt, abi::error::ILLEGAL_FUNCTION_CALL); }));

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

}  // namespace basrun::core
