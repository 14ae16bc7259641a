#pragma once
// The parts of the run-time core, owned together by the Runtime, and the component initialiser
// table they fill.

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
#include "core/startup.h"
#include "strings/string_functions.h"
#include "strings/strings_component.h"
#include "errors/error_trapping.h"
#include "graphics/modes.h"
#include "numeric/numeric_routines.h"

namespace basrun::core {

class Runtime;

struct Components {
    explicit Components(Runtime& runtime);

    Startup startup;
    Frames frames;
    ProgramEnd program_end;
    PatchTrap patch_trap;
    FpSupport fp_support;
    MemoryStatements memory_statements;
    strings::Strings strings;
    strings::StringFunctions string_functions;
    errors::ErrorTrapping errors;
    FarHeap far_heap;
    Arrays arrays;
    numeric::NumericRoutines numeric;
    CtrlBreak ctrl_break;
    CriticalErrors critical_errors;
    console::NumberStrings number_strings;
    console::PrintItems print_items;
    graphics::Modes modes;
    console::TextScreen text_screen;
    // Far addresses of the 34 component initialisers, in table order.
    std::array<FarAddress, COMPONENT_INITIALISER_COUNT> initialisers{};

private:
    void fill_entry_table(Runtime& runtime);
};

// The component initialiser table's order. A component not built yet keeps the routine that
// does nothing; its issue claims the position.
enum class Component : uint16_t {
    Core = 0,
    Strings = 1,
    Errors = 2,
    FormattedOutput = 3,
};

}  // namespace basrun::core
