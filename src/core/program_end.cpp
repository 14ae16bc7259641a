/*
 * Brings a run to its end, from the routine a program calls down to the DOS terminate.
 * bind_routines has to come first, since it creates the two direct routines whose addresses
 * termination_routine and fill_hook_slots hand out. The orderly ways out meet in exit, which runs
 * the exit lists, shuts down floating point, puts back the divide vector and terminates;
 * end_program puts the Close hooks in front of it, while abandon goes round hooks and lists alike.
 * The error code in the run-time state steers termination and final_console_actions, so END and
 * end_with_error set it before they leave.
 */
#include "core/program_end.h"

#include <fmt/format.h>

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/fp_support.h"
#include "core/message_table.h"
#include "core/patch_trap.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

constexpr uint16_t C_ERROR_NO_MEMORY = 12;
constexpr uint16_t HANDLE_STDERR = 2;

}  // namespace

void ProgramEnd::bind_routines() {
    auto& rt = m_runtime;
    using platform::far_routine;

    // Both are bound as direct routines because Runtime::call_routine accepts no other address,
    // and hook slots and exit lists are run through it.
    m_termination = rt.bind_direct_routine("termination routine", [this] { termination(); });
    m_final_console = rt.bind_direct_routine("final console actions", [this] { final_console_actions(); });

    rt.bind(routine::END, far_routine([this]() {
                m_runtime.state().set_error_code(0);
                end_program(abi::EXIT_NORMAL);
            }));
    rt.bind(routine::END_OF_MAIN_MODULE, far_routine([this]() {
                // An active handler here means that the program ran off the end of the main module
                // without RESUME. The test must come before end_program, which sets the same flag
                // itself.
                if (m_runtime.state().handler_active()) raise_error(m_runtime, abi::error::NO_RESUME);
                m_runtime.state().set_error_code(0);
                end_program(abi::EXIT_NORMAL);
            }));
    rt.bind(routine::PRINT_C_LEVEL_PREFIX,
            far_routine([this]() { m_runtime.print_message(abi::message::C_LEVEL_PREFIX); }));

    rt.bind(routine::EXIT, far_routine([this](uint16_t code) { exit(uint8_t(code)); }));
    rt.bind(routine::EXIT_SECOND_HALF, far_routine([this](uint16_t code) {
                exit_second_half_without_terminating();
                m_runtime.terminate_process(uint8_t(code));
            }));
    rt.bind(routine::EXIT_WITHOUT_ENDING, far_routine([this]() {
                // Control returns to the caller afterwards. The lists are left empty, so a later
                // exit finds nothing to run in them, but it does repeat the second half.
                run_exit_lists();
                exit_second_half_without_terminating();
            }));
    rt.bind(routine::STACK_RESERVE, far_routine([this](platform::Cpu& cpu, uint16_t bytes) {
                // Adding 6 steps over the far return address and the word argument. With 1000h as
                // the result and a limit of 0E00h, 200h bytes pass and 201h do not. Testing sp <
                // bytes first keeps the subtraction from wrapping to a large value that would
                // pass.
                const uint16_t sp = uint16_t(cpu.regs().sp() + 6);
                if (sp < bytes || uint16_t(sp - bytes) < m_runtime.state().stack_limit())
                    raise_error(m_runtime, abi::message::STACK_OVERFLOW);
            }));
    rt.bind(routine::RETURN_ZERO, far_routine([]() -> uint16_t { return 0; }));
    rt.bind({routine::MEMORY_STUB_A, routine::MEMORY_STUB_B}, far_routine([this]() -> uint16_t {
                m_runtime.state().set_c_error_number(C_ERROR_NO_MEMORY);
                return 0xFFFF;
            }));

    rt.bind(routine::FATAL_R6002,
            far_routine([this]() { raise_error(m_runtime, abi::message::FLOATING_POINT_NOT_LOADED); }));
    rt.bind(routine::FATAL_R6003,
            far_routine([this]() { raise_error(m_runtime, abi::message::INTEGER_DIVIDE_BY_ZERO); }));
    rt.bind(routine::C_LEVEL_FATAL,
            far_routine([this](uint16_t n) { raise_error(m_runtime, c_level_message(uint8_t(n))); }));
    rt.bind(routine::MESSAGE_LOOKUP, far_routine([this](uint16_t number) {
                return message_lookup(m_runtime.memory(), m_runtime.message_table(), number);
            }));
}

void ProgramEnd::fill_hook_slots() {
    // Needs m_final_console from bind_routines, and must follow Runtime::bind_data_segment, which
    // clears the state and would wipe this slot.
    m_runtime.state().set_far_at(hook_slot(HookSlot::TerminateFinalConsole), m_final_console);
}

void ProgramEnd::install_c_level_divide_handler() {
    auto& dos = m_runtime.dos();
    // Saved once only: a second install would otherwise record this handler as the old vector, and
    // the exit would put back an address inside the run-time.
    if (!m_divide_vector_saved) {
        m_saved_divide_vector = dos.vector(abi::VECTOR_DIVIDE_ERROR);
        m_divide_vector_saved = true;
    }
    static constexpr const char* NAME = "C-level divide error";
    const FarAddress handler = m_runtime.bind_main_routine(
        NAME, [this](platform::Cpu&) { raise_error(m_runtime, abi::message::INTEGER_DIVIDE_BY_ZERO); });
    dos.set_vector(abi::VECTOR_DIVIDE_ERROR, handler);
}

void ProgramEnd::end_program(uint8_t exit_code) {
    m_ending = true;
    auto& s = m_runtime.state();
    s.set_handler_active(0xFF);
    m_runtime.run_hook_list(HookList::Close);
    exit(exit_code);
}

void ProgramEnd::run_exit_lists() {
    auto& s = m_runtime.state();
    // The bounds are copied before the end is pulled back to the beginning, so this pass still
    // sees the whole range. Entries are 4-byte far pointers: 100h to 108h holds two, at 100h and
    // 104h. Null ones are skipped.
    const uint32_t begin = s.c_exit_begin(), end = s.c_exit_end();
    // Each list runs once, whichever way out comes first: also when one of its own routines
    // takes another way out.
    s.set_c_exit_end(s.c_exit_begin());
    for (uint32_t at = begin; at < end; at += 4) {
        const FarAddress routine = s.far_at(uint16_t(at));
        if (routine != FarAddress{}) m_runtime.call_routine(routine);
    }
}

void ProgramEnd::exit_second_half_without_terminating() {
    m_fp_support.control(FpFunction::Shutdown);
    if (m_divide_vector_saved) m_runtime.dos().set_vector(abi::VECTOR_DIVIDE_ERROR, m_saved_divide_vector);
}

void ProgramEnd::exit(uint8_t exit_code) {
    m_ending = true;
    run_exit_lists();
    exit_second_half_without_terminating();
    m_runtime.terminate_process(exit_code);
}

void ProgramEnd::termination() {
    auto& s = m_runtime.state();
    if (s.chain_in_progress()) return;
    m_patch_trap.remove();
    if (s.error_code() < abi::message::REQUIRES_DOS_2_10) {
        s.set_handler_active(0xFF);
        m_runtime.run_hook_list(HookList::Close);
        m_runtime.run_hook_list(HookList::Terminate);
    } else {
        // The fatal start-up errors skip the lists, but the vectors still go back.
        m_steps.restore_trap_vectors();
    }
}

void ProgramEnd::final_console_actions() {
    auto& rt = m_runtime;
    auto& s = rt.state();
    const bool redirected = s.console_flags() & (console_flag::STDIN_REDIRECTED | console_flag::STDOUT_REDIRECTED);
    // Redirecting either input or output is enough to skip the prompt. It comes before the
    // restores below, so the message is still on the screen during the key wait.
    if (s.error_code() != 0 && !redirected) {
        rt.console_newline();
        rt.print_message(abi::message::GOODBYE);
        // The short pause before the key wait is a busy loop on a real machine; here the
        // key wait itself is the pause. A deterministic run has its keys scripted for the
        // program and does not wait here; in real time the wait ends the run when nothing can
        // type a key any more.
        auto& dos = rt.dos();
        dos.flush_keyboard();
        auto& machine = rt.machine();
        while (!dos.read_key_without_echo() && machine.waits_for_host()) machine.wait_for_key();
        rt.console_newline();
    }
    m_steps.restore_startup_screen();
    m_steps.restore_keyboard_vectors();
    m_steps.restore_ctrl_break();
}

void ProgramEnd::end_with_error(uint16_t code) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    m_ending = true;
    // Zero means no error to the steps that follow, so it cannot stand for one here.
    if (code == 0) code = abi::message::STRING_SPACE_CORRUPT;
    s.set_error_code(code);
    // Every code from 9B00h up, whether a class or not, ends at once.
    const MessageClass kind = code >= abi::message::CHAIN_OUT_OF_MEMORY
                                  ? MessageClass::ChainFailure
                                  : message_class(code).value_or(MessageClass::BasicError);
    switch (kind) {
        case MessageClass::ChainFailure: rt.print_message(code); abandon();
        case MessageClass::CLevelFatal:
            rt.print_message(abi::message::C_LEVEL_PREFIX);
            rt.print_message(code);
            exit(abi::EXIT_FATAL);
        case MessageClass::StartupFatal:
            rt.console_newline();
            rt.print_message(code);
            rt.console_newline();
            exit(abi::EXIT_NORMAL);
        default:
            // BASIC errors and the classes 90h and 94h. Their report with its location comes
            // with the error dispatcher; until then the plain message.
            rt.console_newline();
            rt.print_message(code);
            rt.console_newline();
            end_program(abi::EXIT_NORMAL);
    }
}

void ProgramEnd::abandon() {
    // The termination routine is not run on this path, so the patch trap and the trap vectors are
    // put back directly.
    m_patch_trap.remove();
    m_steps.restore_trap_vectors();
    // The C-level divide handler and the floating-point vector live in the run-time too.
    exit_second_half_without_terminating();
    m_runtime.terminate_process(abi::EXIT_FATAL);
}

void ProgramEnd::fail_not_implemented(const std::string& what) {
    const std::string text = fmt::format("\r\nbasrun: {} is not implemented yet\r\n", what);
    auto& dos = m_runtime.dos();
    (void)dos.write(HANDLE_STDERR, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Without a program there is no state to write and no exit list to run, so the process ends
    // directly. With one, error code 0 keeps final_console_actions from asking for a key.
    if (m_runtime.has_program()) {
        m_runtime.state().set_error_code(0);
        exit(abi::EXIT_FATAL);
    }
    m_runtime.terminate_process(abi::EXIT_FATAL);
}

}  // namespace basrun::core
