#pragma once
// DOS's Ctrl-Break checking: saved and turned off at start-up, so that DOS does not act on
// Ctrl-C in the middle of the run-time's DOS calls (the keyboard component watches for the
// break key itself); given back at termination and around SHELL.

#include "platform/memory.h"

namespace basrun::core {

class ProgramEnd;
class Runtime;

class CtrlBreak {
public:
    CtrlBreak(Runtime& runtime, ProgramEnd& program_end) : m_runtime(runtime), m_program_end(program_end) {}
    void bind_routines();
    void fill_hook_slots();

    // The poll through which the main flow notices the break key: the keyboard's event poll,
    // then, when it left a break pending, "[-die-]" and the end of the program.
    void break_check();

    void save_and_turn_off();
    void turn_off_again();
    void restore();

private:
    Runtime& m_runtime;
    ProgramEnd& m_program_end;
    platform::FarAddress m_set_up, m_restore, m_turn_off;
    bool m_saved = false;
};

}  // namespace basrun::core
