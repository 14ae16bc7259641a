#include "core/program_end.h"

#include <fmt/format.h>

#include "core/basic_error.h"
#include "core/fp_support.h"
#include "core/message_table.h"
#include "core/patch_trap.h"
#include "core/routine_numbers.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"

namespace basrun::core {

namespace {

constexpr uint16_t ERROR_NO_RESUME = 19;
constexpr uint8_t DIVIDE_ERROR_VECTOR = 0x00;
constexpr uint16_t C_ERROR_NO_MEMORY = 12;
constexpr uint16_t HANDLE_STDERR = 2;

}  // namespace

void ProgramEnd::bind_routines() {
    auto& rt = m_runtime;
    using platform::far_routine;

    m_termination = rt.bind_direct_routine("termination routine", [this] { termination(); });
    m_final_console = rt.bind_direct_routine("final console actions", [this] { final_console_actions(); });

    rt.set_entry(routine::END, rt.bind_main_routine("END", far_routine([this]() {
        m_runtime.state().set_error_code(0);
        end_program(EXIT_NORMAL);
    })));
    rt.set_entry(routine::END_OF_MAIN_MODULE, rt.bind_main_routine("end of the main module", far_routine([this]() {
        if (m_runtime.state().handler_active()) raise_error(m_runtime, ERROR_NO_RESUME);
        m_runtime.state().set_error_code(0);
        end_program(EXIT_NORMAL);
    })));
    rt.set_entry(routine::PRINT_C_LEVEL_PREFIX, rt.bind_main_routine("run-time error prefix", far_routine([this]() {
        m_runtime.print_message(MSG_C_LEVEL_PREFIX);
    })));

    rt.set_entry(routine::EXIT, rt.bind_c_level_routine("exit", far_routine([this](uint16_t code) {
        exit(uint8_t(code));
    })));
    rt.set_entry(routine::EXIT_SECOND_HALF, rt.bind_c_level_routine("exit, second half", far_routine([this](uint16_t code) {
        exit_second_half_without_terminating();
        m_runtime.terminate_process(uint8_t(code));
    })));
    rt.set_entry(routine::EXIT_WITHOUT_ENDING, rt.bind_c_level_routine("exit without ending the process", far_routine([this]() {
        run_exit_lists();
        exit_second_half_without_terminating();
    })));
    rt.set_entry(309, rt.bind_c_level_routine("stack space reservation", far_routine([this](platform::Cpu& cpu, uint16_t bytes) {
        const uint16_t sp = uint16_t(cpu.regs().sp() + 6);
        if (sp < bytes || uint16_t(sp - bytes) < m_runtime.state().stack_limit())
            raise_error(m_runtime, MSG_STACK_OVERFLOW);
    })));
    rt.set_entry(310, rt.bind_c_level_routine("routine returning 0", far_routine([]() -> uint16_t { return 0; })));
    const FarAddress memory_stub = rt.bind_c_level_routine("memory-service stub", far_routine([this]() -> uint16_t {
        m_runtime.state().set_c_error_number(C_ERROR_NO_MEMORY);
        return 0xFFFF;
    }));
    rt.set_entry(routine::MEMORY_STUB_A, memory_stub);
    rt.set_entry(routine::MEMORY_STUB_B, memory_stub);

    rt.set_entry(routine::FATAL_R6002, rt.bind_c_level_routine("fatal R6002", far_routine([this]() {
        raise_error(m_runtime, MSG_FLOATING_POINT_NOT_LOADED);
    })));
    rt.set_entry(routine::FATAL_R6003, rt.bind_c_level_routine("fatal R6003", far_routine([this]() {
        raise_error(m_runtime, MSG_INTEGER_DIVIDE_BY_ZERO);
    })));
    rt.set_entry(routine::C_LEVEL_FATAL, rt.bind_c_level_routine("C-level fatal error", far_routine([this](uint16_t n) {
        raise_error(m_runtime, c_level_message(uint8_t(n)));
    })));
    rt.set_entry(routine::MESSAGE_LOOKUP, rt.bind_c_level_routine("message lookup", far_routine([this](uint16_t number) {
        return message_lookup(m_runtime.memory(), m_runtime.message_table(), number);
    })));
}

void ProgramEnd::fill_hook_slots() {
    m_runtime.state().set_far_at(hook_slot(HookSlot::TerminateFinalConsole), m_final_console);
}

void ProgramEnd::install_c_level_divide_handler() {
    auto& dos = m_runtime.dos();
    if (!m_divide_vector_saved) {
        m_saved_divide_vector = dos.vector(DIVIDE_ERROR_VECTOR);
        m_divide_vector_saved = true;
    }
    static constexpr const char* NAME = "C-level divide error";
    const FarAddress handler = m_runtime.bind_main_routine(NAME, [this](platform::Cpu&) {
        raise_error(m_runtime, MSG_INTEGER_DIVIDE_BY_ZERO);
    });
    dos.set_vector(DIVIDE_ERROR_VECTOR, handler);
}

void ProgramEnd::end_program(uint8_t exit_code) {
    auto& s = m_runtime.state();
    s.set_handler_active(0xFF);
    m_runtime.run_hook_list(HookList::Close);
    exit(exit_code);
}

void ProgramEnd::run_exit_lists() {
    auto& s = m_runtime.state();
    for (uint16_t at = s.c_exit_begin(); at < s.c_exit_end(); at = uint16_t(at + 4)) {
        const FarAddress routine = s.far_at(at);
        if (routine != FarAddress{}) m_runtime.call_routine(routine);
    }
    // Each list runs once, whichever way out comes first.
    s.set_c_exit_end(s.c_exit_begin());
}

void ProgramEnd::exit_second_half_without_terminating() {
    m_fp_support.control(FpFunction::Shutdown);
    if (m_divide_vector_saved) m_runtime.dos().set_vector(DIVIDE_ERROR_VECTOR, m_saved_divide_vector);
}

void ProgramEnd::exit(uint8_t exit_code) {
    run_exit_lists();
    exit_second_half_without_terminating();
    m_runtime.terminate_process(exit_code);
}

void ProgramEnd::termination() {
    auto& s = m_runtime.state();
    if (s.chain_in_progress()) return;
    m_patch_trap.remove();
    if (s.error_code() < MSG_REQUIRES_DOS_2_10) {
        s.set_handler_active(0xFF);
        m_runtime.run_hook_list(HookList::Close);
        m_runtime.run_hook_list(HookList::Terminate);
    }
    else {
        // The fatal start-up errors skip the lists, but the vectors still go back.
        m_steps.restore_trap_vectors();
    }
}

void ProgramEnd::final_console_actions() {
    auto& rt = m_runtime;
    auto& s = rt.state();
    const bool redirected = s.console_flags() & (console_flag::STDIN_REDIRECTED | console_flag::STDOUT_REDIRECTED);
    if (s.error_code() != 0 && !redirected) {
        rt.console_newline();
        rt.print_message(MSG_GOODBYE);
        // The short pause before the key wait is a busy loop on a real machine; here the
        // key wait itself is the pause.
        auto& dos = rt.dos();
        dos.flush_keyboard();
        auto& machine = rt.machine();
        while (!dos.read_key_without_echo() && machine.waits_for_host()) machine.idle();
        rt.console_newline();
    }
    m_steps.restore_startup_screen();
    // The keyboard and timer vectors go back here as their components are built.
    m_steps.restore_ctrl_break();
}

void ProgramEnd::end_with_error(uint16_t code) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    if (code == 0) code = MSG_STRING_SPACE_CORRUPT;
    s.set_error_code(code);
    switch (message_class(code).value_or(MessageClass::BasicError)) {
        case MessageClass::ChainFailure:
            rt.print_message(code);
            m_patch_trap.remove();
            rt.terminate_process(EXIT_FATAL);
        case MessageClass::CLevelFatal:
            rt.print_message(MSG_C_LEVEL_PREFIX);
            rt.print_message(code);
            exit(EXIT_FATAL);
        case MessageClass::StartupFatal:
            rt.console_newline();
            rt.print_message(code);
            rt.console_newline();
            exit(EXIT_NORMAL);
        default:
            // BASIC errors and the classes 90h and 94h. Their report with its location comes
            // with the error dispatcher; until then the plain message.
            rt.console_newline();
            rt.print_message(code);
            rt.console_newline();
            end_program(EXIT_NORMAL);
    }
}

void ProgramEnd::fail_not_implemented(const std::string& what) {
    const std::string text = fmt::format("\r\nbasrun: {} is not implemented yet\r\n", what);
    auto& dos = m_runtime.dos();
    (void)dos.write(HANDLE_STDERR, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (m_runtime.has_program()) {
        m_runtime.state().set_error_code(0);
        exit(EXIT_FATAL);
    }
    m_runtime.terminate_process(EXIT_FATAL);
}

}  // namespace basrun::core
