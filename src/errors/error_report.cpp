// The report of an error nobody traps, STOP, and the line trace of TRON.

#include "abi/conventions.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/ctrl_break.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/number_output.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "errors/error_trapping.h"
#include "platform/cpu/cpu.h"

namespace basrun::errors {

using core::CharacterOutput;
using core::ModuleHeader;
using core::print_decimal;
using core::print_hex_word;

// The name is a field of fixed length: all MODULE_NAME_LENGTH bytes are printed, with no look for
// a terminator.
void ErrorTrapping::print_name(FarAddress name) {
    for (uint16_t i = 0; i < core::MODULE_NAME_LENGTH; ++i)
        m_runtime.direct_console_output(m_runtime.memory().read8(name.segment, uint16_t(name.offset + i)));
}

// Both ways out end the program. Output goes byte by byte through DOS, not through the screen
// component that line_trace uses.
void ErrorTrapping::print_error_report(const LocationRecord& record) {
    auto& rt = m_runtime;
    auto& end = m_program_end;
    const uint16_t code = rt.state().error_code();
    if (code >= abi::message::C_LEVEL_BASE) {
        // The C-level classes keep their own way out.
        end.end_with_error(code);
    }
    const CharacterOutput out = [&rt](uint8_t c) { rt.direct_console_output(c); };
    rt.console_newline();
    rt.print_message(code);
    // The order of the codes decides how much is told: from REQUIRES_DOS_2_10 up just the message,
    // below it also module and address, and below NO_LINE_NUMBER the line too.
    if (code < abi::message::REQUIRES_DOS_2_10) {
        const FarAddress at = record.return_address;
        const ModuleHeader header(rt.memory(), at.segment);
        if (code < abi::message::NO_LINE_NUMBER) {
            rt.print_message(abi::message::REPORT_IN);
            // A module without a line table gets no line part at all; a table with no line for
            // this address gets the NO_LINE_NUMBER message in place of the number.
            if (header.line_table() != 0) {
                rt.print_message(abi::message::REPORT_LINE);
                if (const auto line = line_of_address(at.segment, at.offset)) {
                    print_decimal(line->line, out);
                    rt.print_message(abi::message::REPORT_OF);
                } else {
                    rt.print_message(abi::message::NO_LINE_NUMBER);
                }
            }
        }
        rt.print_message(abi::message::REPORT_MODULE);
        print_name(header.name_address());
        rt.print_message(abi::message::REPORT_AT_ADDRESS);
        print_hex_word(at.segment, out);
        out(':');
        print_hex_word(at.offset, out);
    }
    rt.console_newline();
    end.end_program(abi::EXIT_NORMAL);
}

// The break check comes before the trace test, so Ctrl-Break is looked for even with tracing off.
void ErrorTrapping::line_trace(platform::Cpu& cpu) {
    auto& rt = m_runtime;
    m_ctrl_break.break_check();
    if (!(rt.state().runtime_flags() & core::runtime_flag::TRACE)) return;
    const CharacterOutput out = [this](uint8_t c) { m_screen.console_put_char(c); };
    out('[');
    const LocationRecord record = read_record(cpu.regs().bp());
    const auto line = line_of_address(record.return_address.segment, record.return_address.offset);
    if (!line) core::raise_error(rt, abi::message::NO_LINE_NUMBER);
    print_decimal(line->line, out);
    out(']');
}

}  // namespace basrun::errors
