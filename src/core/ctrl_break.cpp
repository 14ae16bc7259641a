/*
 * Turns DOS's own Ctrl-Break checking off at start-up and again after SHELL, and ends the program
 * when a poll finds a break pending. The setting found at start-up goes into the run-time state,
 * and restore() writes it back from there. bind_routines() must run before fill_hook_slots(),
 * which copies the addresses it obtained into the hook slots.
 */
#include "core/ctrl_break.h"

#include "abi/conventions.h"
#include "abi/errors.h"
#include "core/hook_lists.h"
#include "core/message_table.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::core {

using platform::BreakChecking;

namespace {
constexpr uint8_t KEYBOARD_BREAK_PENDING = 0x08;
}

void CtrlBreak::bind_routines() {
    m_set_up = m_runtime.bind_direct_routine("standard handles and Ctrl-Break set-up", [this] { save_and_turn_off(); });
    m_restore = m_runtime.bind_direct_routine("restore Ctrl-Break checking", [this] { restore(); });
    m_turn_off = m_runtime.bind_direct_routine("Ctrl-Break checking off again", [this] { turn_off_again(); });
}

void CtrlBreak::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(hook_slot(HookSlot::StartupHandlesAndCtrlBreak), m_set_up);
    s.set_far_at(hook_slot(HookSlot::ShellBeforeCtrlBreak), m_restore);
    s.set_far_at(hook_slot(HookSlot::ShellAfterCtrlBreakOff), m_turn_off);
}

void CtrlBreak::break_check() {
    auto& rt = m_runtime;
    auto& s = rt.state();
    rt.call_routine(s.key_events_poll());
    if (!(s.keyboard_status() & KEYBOARD_BREAK_PENDING)) return;
    // Cleared before the message and the end of the program, so that a later poll does not act on
    // the same key press again.
    s.set_keyboard_status(uint8_t(s.keyboard_status() & ~KEYBOARD_BREAK_PENDING));
    rt.dos().flush_keyboard();
    s.set_error_code(abi::message::BREAK);
    rt.print_message(abi::message::BREAK);
    m_program_end.end_program(abi::EXIT_NORMAL);
}

void CtrlBreak::save_and_turn_off() {
    auto& dos = m_runtime.dos();
    m_runtime.state().set_saved_break_checking(uint8_t(dos.break_checking()));
    m_saved = true;
    dos.set_break_checking(BreakChecking::Off);
}

// Leaves the saved setting alone: saving here again could replace the start-up value with Off.
void CtrlBreak::turn_off_again() { m_runtime.dos().set_break_checking(BreakChecking::Off); }

void CtrlBreak::restore() {
    if (!m_saved) return;
    m_runtime.dos().set_break_checking(BreakChecking(m_runtime.state().saved_break_checking()));
}

}  // namespace basrun::core
