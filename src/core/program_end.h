#pragma once
// The ways a program ends: END and SYSTEM, the end of the main module, the termination
// routine with the goodbye prompt, the C-level exit routines, the fatal entries, and how each
// message class ends the program.

#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace basrun::core {

class Runtime;

class ProgramEnd {
public:
    explicit ProgramEnd(Runtime& runtime) : m_runtime(runtime) {}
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
    platform::FarAddress m_termination;
    platform::FarAddress m_final_console;
    platform::FarAddress m_saved_divide_vector;
    bool m_divide_vector_saved = false;
    bool m_ending = false;
};

}  // namespace basrun::core
