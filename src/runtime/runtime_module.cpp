/*
 * Builds the run-time's components around one core::Runtime and joins them where a lower layer
 * needs a higher one. The constructor passes references and callbacks, connects what could not be
 * passed yet, then fills the entry table and the component initialisers. Afterwards the module
 * mostly forwards: program start goes to startup, errors to the dispatcher or to program_end.
 */
#include "runtime/runtime_module.h"

#include "core/basic_error.h"

namespace basrun::runtime {

// Members are built in the order the class declares them, whatever the order of this list. Several
// callbacks name components built later, such as errors and text_screen in those given to
// program_end. They capture only this, which is valid already, but a component's constructor must
// not call one before the member it names exists.
RuntimeModule::RuntimeModule(platform::Machine& machine)
    : m_runtime(machine, *this),
      frames(m_runtime),
      fp_support(m_runtime),
      patch_trap(m_runtime),
      program_end(m_runtime, fp_support, patch_trap,
                  {
                      .restore_trap_vectors = [this] { errors.restore_trap_vectors(); },
                      .restore_startup_screen = [this] { text_screen.restore_startup_screen(); },
                      .restore_ctrl_break = [this] { ctrl_break.restore(); },
                      .restore_keyboard_vectors = [this] { keyboard.restore_vectors(); },
                  }),
      ctrl_break(m_runtime, program_end),
      startup(m_runtime, frames, program_end, patch_trap, fp_support,
              {
                  .set_trap_vectors = [this] { errors.set_trap_vectors(); },
                  .adapter_probe = [this] { modes.adapter_probe(graphics::ProbeMoment::Startup); },
                  .adopt_display = [this] { text_screen.adopt_display(); },
              }),
      memory_statements(m_runtime),
      critical_errors(m_runtime),
      // The near data and the far heap trade memory across the end of the data segment.
      far_heap(m_runtime, [this](uint16_t new_high) { return strings.move_high_bound(new_high); }),
      strings(m_runtime, far_heap),
      arrays(m_runtime, far_heap, strings),
      string_functions(m_runtime, strings),
      environment_strings(m_runtime, strings),
      modes(m_runtime,
            {
                .width_rule = [this](uint8_t columns, uint8_t rows) { return text_screen.text_width_rule(columns, rows); },
                .set_mode = [this] { text_screen.text_set_mode(); },
                .set_pages = [this] { text_screen.text_set_pages(); },
                .palette_init = [this] { text_screen.text_palette_init(); },
                .colour = [this](const graphics::ColourArguments& arguments) { text_screen.text_colour(arguments); },
            },
            {
                .width_rule = [this](uint8_t columns, uint8_t rows) { return graphics.width_rule(columns, rows); },
                .set_mode = [this] { graphics.set_mode(); },
                .set_pages = [this] { graphics.set_pages(); },
                .palette_init = [this] { graphics.palette_init(); },
                .colour = nullptr,
            }),
      graphics(m_runtime, modes),
      text_screen(m_runtime, modes, graphics),
      console_channel(m_runtime, text_screen),
      screen_device(m_runtime, text_screen),
      number_strings(m_runtime, strings.temporaries()),
      print_items(m_runtime, strings.temporaries(), console_channel),
      keyboard(m_runtime, program_end, ctrl_break, strings, strings.temporaries(), text_screen),
      text_statements(m_runtime, text_screen, modes, graphics, keyboard),
      screen_statement(m_runtime, text_screen, modes),
      line_editor(m_runtime, keyboard, text_screen),
      print_using(m_runtime, strings, print_items),
      input_statements(m_runtime, strings, string_functions, text_screen, print_items, keyboard, line_editor,
                       [this] { random_numbers.take_typed_seed(); }),
      date_time(m_runtime, strings.temporaries()),
      files(m_runtime, strings, console_channel, keyboard, screen_device),
      directory_statements(m_runtime, files, print_items, console_channel),
      binary_images(m_runtime, files),
      numeric(m_runtime),
      binary_conversions(m_runtime, strings.temporaries()),
      random_numbers(m_runtime),
      errors(m_runtime, frames, program_end, ctrl_break, critical_errors, fp_support, text_screen) {
    // These links run against the build order: files is built after print_items, text_screen and
    // input_statements, so it cannot be among their constructor arguments.
    print_items.set_file_channels(files);
    text_screen.set_printer_echo([this](uint8_t prefix, uint8_t code) { files.printer_echo(prefix, code); });
    input_statements.set_file_channels(files);
    // Both tables are filled last, because their routines and initialisers use components that
    // must already be built.
    fill_entry_table(m_runtime);
    fill_component_initialisers();
}

void RuntimeModule::fill_component_initialisers() {
    auto& rt = m_runtime;
    // Binds the fill function as a direct routine and stores the result at the component's
    // position in the table. The hook slots are filled when that routine runs, not here.
    const auto initialiser = [&rt](Component component, std::string name, core::DirectRoutine fill) {
        rt.set_component_initialiser(uint16_t(component), rt.bind_direct_routine(std::move(name), std::move(fill)));
    };
    // One position may serve several members: Core fills the slots of four components, in this
    // order.
    initialiser(Component::Core, "core initialiser", [this] {
        startup.fill_hook_slots();
        program_end.fill_hook_slots();
        far_heap.fill_hook_slots();
        ctrl_break.fill_hook_slots();
    });
    initialiser(Component::Strings, "strings initialiser", [this] { strings.fill_hook_slots(); });
    initialiser(Component::Errors, "error trapping initialiser", [this] { errors.fill_hook_slots(); });
    // The input statement end ends a PRINT too, so it takes the slot after the PRINT's.
    initialiser(Component::FormattedOutput, "formatted output initialiser", [this] {
        print_items.fill_hook_slots();
        input_statements.fill_hook_slots();
    });
    initialiser(Component::Keyboard, "keyboard initialiser", [this] { keyboard.fill_hook_slots(); });
    initialiser(Component::Files, "files initialiser", [this] { files.fill_hook_slots(); });
    initialiser(Component::Graphics, "graphics initialiser", [this] { graphics.fill_hook_slots(); });
}

void RuntimeModule::bind_program(const platform::LoadedProgram& program) {
    startup.bind_program(program);
    random_numbers.set_initial_state();
}

void RuntimeModule::enter_standalone() { startup.enter_standalone(); }

void RuntimeModule::close_files_after_stop() {
    // Without a program there is nothing to close, and the file table is left alone.
    if (!m_runtime.has_program()) return;
    // A file whose close fails is abandoned or stays: either way the next attempt gets further,
    // and there are no more attempts than file numbers.
    for (int attempt = 0; attempt <= 256; ++attempt) {
        // The first pass that closes everything ends the loop. Only BasicError is swallowed; any
        // other exception leaves the function. If every attempt fails, the function returns
        // without reporting it.
        try {
            files.close_all_files();
            return;
        } catch (const core::BasicError&) {}
    }
}

void RuntimeModule::dispatch_error(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location) {
    // An error met on the way out could only be reported by taking the same way again.
    if (program_end.ending()) program_end.abandon();
    // An ordinary error goes to the dispatcher together with its location, if it has one.
    errors.dispatch(cpu, code, location);
}

// Unlike dispatch_error, this goes straight to program_end with the code and does not pass through
// errors. The same check for an ending already under way comes first.
void RuntimeModule::end_with_error(uint16_t code) {
    if (program_end.ending()) program_end.abandon();
    program_end.end_with_error(code);
}

// Declared [[noreturn]], so fail_not_implemented must not come back here; the same holds for
// program_end.end_with_error above.
void RuntimeModule::end_not_implemented(const std::string& what) { program_end.fail_not_implemented(what); }

}  // namespace basrun::runtime
