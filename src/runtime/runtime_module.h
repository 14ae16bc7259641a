#pragma once
// The run-time module assembled: one core::Runtime on one machine and every component of the
// run-time, each given the components it works with when it is built; the EntryTable and the
// component initialiser table they fill.
//
// The folders of the run-time are layers (runtime/layering.h): a component includes and is
// given only components of its own layer or the layers below. Where a lower one needs a higher
// one, it names what it needs (a narrow interface, or a callback such as the machine check's
// steps) and this module connects it to the component above. Each member is declared, and so
// built, after every component it is given.

#include <optional>
#include <string>

#include "console/console_channel.h"
#include "console/date_time.h"
#include "console/input_statements.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/number_strings.h"
#include "console/print_items.h"
#include "console/print_using.h"
#include "console/screen_device.h"
#include "console/screen_statement.h"
#include "console/text_screen.h"
#include "console/text_statements.h"
#include "core/arrays.h"
#include "core/critical_errors.h"
#include "core/ctrl_break.h"
#include "core/far_heap.h"
#include "core/fp_support.h"
#include "core/frames.h"
#include "core/memory_statements.h"
#include "core/patch_trap.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "core/startup.h"
#include "errors/error_trapping.h"
#include "files/binary_images.h"
#include "files/directory_statements.h"
#include "files/files.h"
#include "graphics/graphics_state.h"
#include "graphics/modes.h"
#include "numeric/binary_conversions.h"
#include "numeric/numeric_routines.h"
#include "numeric/random_numbers.h"
#include "strings/environment_strings.h"
#include "strings/string_functions.h"
#include "strings/strings_component.h"

namespace basrun::platform {
class Machine;
struct LoadedProgram;
}  // namespace basrun::platform

namespace basrun::runtime {

using core::FarAddress;

class RuntimeModule final : private core::ErrorPath {
    // Built first: every component binds its routines through it.
    core::Runtime m_runtime;

public:
    // Allocates the module's block from DOS and builds every component; the data segment
    // comes with bind_program (it may not exist: stand-alone start).
    explicit RuntimeModule(platform::Machine& machine);
    RuntimeModule(const RuntimeModule&) = delete;
    RuntimeModule& operator=(const RuntimeModule&) = delete;

    core::Runtime& runtime() { return m_runtime; }

    // The loader's side: points the run-time at the program's data segment, fills the
    // hand-over fields from the main module's header and the MZ stack, installs the patch
    // trap, and sets the CPU to enter the start-up entry as a far call.
    void bind_program(const platform::LoadedProgram& program);
    // Sets the CPU to run the stand-alone entry (banner, exit code 1).
    void enter_standalone();
    // The machine stopped without the program's end (an instruction limit, a signal, a fault):
    // the files it left open are flushed and closed; a file that cannot be is left behind.
    void close_files_after_stop();

    // core
    core::Frames frames;
    core::FpSupport fp_support;
    core::PatchTrap patch_trap;
    core::ProgramEnd program_end;
    core::CtrlBreak ctrl_break;
    core::Startup startup;
    core::MemoryStatements memory_statements;
    core::CriticalErrors critical_errors;
    core::FarHeap far_heap;
    // strings, and the arrays whose string elements they keep
    strings::Strings strings;
    core::Arrays arrays;
    strings::StringFunctions string_functions;
    strings::EnvironmentStrings environment_strings;
    // graphics
    graphics::Modes modes;
    graphics::Graphics graphics;
    // console
    console::TextScreen text_screen;
    console::ConsoleChannel console_channel;
    console::ScreenDevice screen_device;
    console::NumberStrings number_strings;
    console::PrintItems print_items;
    console::Keyboard keyboard;
    console::TextStatements text_statements;
    console::ScreenStatement screen_statement;
    console::LineEditor line_editor;
    console::PrintUsing print_using;
    console::InputStatements input_statements;
    console::DateTime date_time;
    // files
    files::Files files;
    files::DirectoryStatements directory_statements;
    files::BinaryImages binary_images;
    // numeric
    numeric::NumericRoutines numeric;
    numeric::BinaryConversions binary_conversions;
    numeric::RandomNumbers random_numbers;
    // errors
    errors::ErrorTrapping errors;

private:
    void fill_entry_table(core::Runtime& runtime);
    void fill_component_initialisers();

    // core::ErrorPath: the Runtime's way up to the error dispatcher and the program's end.
    void dispatch_error(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location) override;
    [[noreturn]] void end_not_implemented(const std::string& what) override;
    [[noreturn]] void end_with_error(uint16_t code) override;
};

// The component initialiser table's order. A position no component claims keeps the routine
// that does nothing.
enum class Component : uint16_t {
    Core = 0,
    Strings = 1,
    Errors = 2,
    FormattedOutput = 3,
    Keyboard = 4,
    Files = 5,
    Graphics = 6,
};

}  // namespace basrun::runtime
