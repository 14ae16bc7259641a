#pragma once
// The run-time module assembled: one core::Runtime on one machine and every component of the
// run-time, each built on it; the EntryTable and the component initialiser table they fill.

#include <array>

#include "console/number_strings.h"
#include "console/print_items.h"
#include "console/text_screen.h"
#include "core/arrays.h"
#include "core/critical_errors.h"
#include "core/ctrl_break.h"
#include "core/far_heap.h"
#include "core/fp_support.h"
#include "core/frames.h"
#include "core/hook_lists.h"
#include "core/memory_statements.h"
#include "core/patch_trap.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "core/startup.h"
#include "strings/string_functions.h"
#include "strings/strings_component.h"
#include "errors/error_trapping.h"
#include "graphics/modes.h"
#include "numeric/numeric_routines.h"

namespace basrun::platform {
class Machine;
struct LoadedProgram;
}  // namespace basrun::platform

namespace basrun::runtime {

using core::FarAddress;

class RuntimeModule {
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

    core::Startup startup;
    core::Frames frames;
    core::ProgramEnd program_end;
    core::PatchTrap patch_trap;
    core::FpSupport fp_support;
    core::MemoryStatements memory_statements;
    strings::Strings strings;
    strings::StringFunctions string_functions;
    errors::ErrorTrapping errors;
    core::FarHeap far_heap;
    core::Arrays arrays;
    numeric::NumericRoutines numeric;
    core::CtrlBreak ctrl_break;
    core::CriticalErrors critical_errors;
    console::NumberStrings number_strings;
    console::PrintItems print_items;
    graphics::Modes modes;
    console::TextScreen text_screen;

private:
    void fill_entry_table(core::Runtime& runtime);
};

// The component initialiser table's order. A position no component claims keeps the routine
// that does nothing.
enum class Component : uint16_t {
    Core = 0,
    Strings = 1,
    Errors = 2,
    FormattedOutput = 3,
};

}  // namespace basrun::runtime
