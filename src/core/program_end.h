#pragma once
// The ways a program ends: END and SYSTEM, the end of the main module, the termination
// routine with the goodbye prompt, the C-level exit routines, the fatal entries, and how each
// message class ends the program.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/memory.h"

namespace basrun::core {

class FpSupport;
class PatchTrap;
class Runtime;

// What the termination puts back for the components built on the program end: the trap
// vectors on the path of the fatal start-up errors (which skips hooks_terminate), and in the
// final console actions the screen found at start-up, the keyboard and timer vectors and the DOS
// Ctrl-Break checking state.
struct TerminationSteps {
    std::function<void()> restore_trap_vectors;
    std::function<void()> restore_startup_screen;
    std::function<void()> restore_ctrl_break;
    std::function<void()> restore_keyboard_vectors;
};

class ProgramEnd {
public:
    ProgramEnd(Runtime& runtime, FpSupport& fp_support, PatchTrap& patch_trap, TerminationSteps steps)
        : m_runtime(runtime), m_fp_support(fp_support), m_patch_trap(patch_trap), m_steps(std::move(steps)) {}
    void bind_routines();
    void fill_hook_slots();

    platform::FarAddress termination_routine() const { return m_termination; }
    void install_c_level_divide_handler();

    // END, SYSTEM and the end of the main module: hooks_close, then the ordinary exit.
    [[noreturn]] void end_program(uint8_t exit_code);
    // The ordinary exit: exit lists, floating-point shutdown, vectors, DOS terminate.
    [[noreturn]] void exit(uint8_t exit_code);
    // An error nothing traps: ends the program as its message class says.
    [[noreturn]] void end_with_error(uint16_t code);
    // Whether the program is on its way out (END, an error report, an exit routine).
    bool ending() const { return m_ending; }
    // Ends the process at once, exit code 255: the way out met an error of its own, which
    // could only be reported by taking the same way again. The vectors go back first.
    [[noreturn]] void abandon();
    [[noreturn]] void fail_not_implemented(const std::string& what);

private:
    void run_exit_lists();
    void exit_second_half_without_terminating();
    void termination();
    void final_console_actions();

    Runtime& m_runtime;
    FpSupport& m_fp_support;
    PatchTrap& m_patch_trap;
    TerminationSteps m_steps;
    platform::FarAddress m_termination;
    platform::FarAddress m_final_console;
    platform::FarAddress m_saved_divide_vector;
    bool m_divide_vector_saved = false;
    bool m_ending = false;
};

}  // namespace basrun::core
