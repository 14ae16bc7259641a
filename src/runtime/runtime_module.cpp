#include "runtime/runtime_module.h"

namespace basrun::runtime {

RuntimeModule::RuntimeModule(platform::Machine& machine)
    : m_runtime(machine),
      startup(m_runtime),
      frames(m_runtime),
      program_end(m_runtime),
      patch_trap(m_runtime),
      fp_support(m_runtime),
      memory_statements(m_runtime),
      strings(m_runtime),
      string_functions(m_runtime, strings),
      errors(m_runtime),
      far_heap(m_runtime),
      arrays(m_runtime),
      numeric(m_runtime),
      ctrl_break(m_runtime),
      critical_errors(m_runtime),
      number_strings(m_runtime),
      print_items(m_runtime),
      modes(m_runtime),
      text_screen(m_runtime) {
    auto& runtime = m_runtime;
    runtime.set_components(*this);
    fill_entry_table(runtime);
    // The near data and the far heap trade memory across the end of the data segment.
    far_heap.set_move_high_bound([this](uint16_t high) { return strings.move_high_bound(high); });
    strings.heap().set_grow_data_segment([this, &runtime] {
        const uint16_t before = runtime.state().near_high_bound();
        far_heap.grow_data_segment();
        return runtime.state().near_high_bound() != before;
    });
    strings.set_far_free_bytes([this] {
        far_heap.pack();
        return uint32_t(far_heap.free_paragraphs_above_data()) * 16;
    });
    const auto initialiser = [&runtime](Component component, std::string name, core::DirectRoutine routine) {
        runtime.set_component_initialiser(uint16_t(component), runtime.bind_direct_routine(std::move(name), std::move(routine)));
    };
    initialiser(Component::Core, "core initialiser", [this] { startup.fill_hook_slots(); });
    initialiser(Component::Strings, "strings initialiser", [this] { strings.fill_hook_slots(); });
    initialiser(Component::Errors, "error trapping initialiser", [this] { errors.fill_hook_slots(); });
    initialiser(Component::FormattedOutput, "formatted output initialiser", [this] { print_items.fill_hook_slots(); });
}

void RuntimeModule::bind_program(const platform::LoadedProgram& program) { startup.bind_program(program); }

void RuntimeModule::enter_standalone() { startup.enter_standalone(); }

}  // namespace basrun::runtime
