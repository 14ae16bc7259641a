// The character functions of INT 21h: standard input and output, handles 0 and 1, a byte at a
// time. They follow a redirection as DOS does; none of them reports an error.
//
//   AH   function                    in                        out
//   01h  input with echo                                       AL char, echoed to standard output
//   02h  character output            DL char                   AL = DL
//   06h  direct console I/O          DL char                   AL = DL
//                                    DL = FFh: input           ZF set: none; else ZF clear, AL
//   07h  input without echo                                    AL char (0: none, see below)
//   08h  input without echo                                    AL char (0: none)
//   09h  print string                DS:DX '$'-ended           AL = '$'
//   0Ah  buffered input              DS:DX: byte 0 the room    byte 1 the count, then the
//                                    with the CR               characters and the CR
//   0Bh  input status                                          AL FFh ready, 00h not
//   0Ch  flush, then input           AL 01h, 06h, 07h, 08h     as that function; other AL:
//                                       or 0Ah                 flush only, AL = 0
//
// 01h, 07h, 08h and 0Ah wait for keys while standard input is CON and CON can wait (the
// machine's keyboard); otherwise, with nothing available, they answer AL = 0 (0Ah: what there
// is) and count the call in unanswered_key_waits(). A redirection's end answers AL = 0. 0Ah
// edits the line as ConsoleDevice::edit_line does and echoes the CR alone. Ctrl-C is not looked
// for (01h, 08h and 0Ah check it on DOS): the run-time has its own break handling.

#include "platform/dos/dos_kernel.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace basrun::platform {

namespace {

constexpr uint8_t STRING_END = '$';
constexpr uint8_t DIRECT_CONSOLE_INPUT = 0xFF;
constexpr uint8_t NO_KEY = 0x00;
constexpr uint8_t STATUS_READY = 0xFF;
constexpr uint8_t STATUS_NOT_READY = 0x00;
constexpr uint16_t STANDARD_INPUT = 0;
constexpr uint16_t STANDARD_OUTPUT = 1;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint16_t BUFFER_ROOM = 0;
constexpr uint16_t BUFFER_COUNT = 1;
constexpr uint16_t BUFFER_TEXT = 2;

// The functions 0Ch runs after the flush.
constexpr uint8_t INPUT_AFTER_FLUSH[] = {0x01, 0x06, 0x07, 0x08, 0x0A};

}  // namespace

// --- the C++ API ---

void DosKernel::write_standard_output(std::span<const uint8_t> bytes) {
    // The character functions have no error to report: a handle 1 that leads nowhere (a
    // program changed its handle table) loses the output, as on DOS.
    (void)write_handle(STANDARD_OUTPUT, bytes);
}

void DosKernel::direct_console_output(uint8_t byte) { write_standard_output(std::span(&byte, 1)); }

std::optional<uint8_t> DosKernel::read_key_without_echo() {
    // A key by itself: CON's line input is for reads through handles.
    if (leads_to_console(STANDARD_INPUT)) return m_console.read_key();
    uint8_t byte = 0;
    auto read = read_handle(STANDARD_INPUT, std::span(&byte, 1));
    if (!read || read.value() == 0) return std::nullopt;
    return byte;
}

std::optional<uint8_t> DosKernel::wait_standard_input() {
    if (leads_to_console(STANDARD_INPUT)) return m_console.wait_key();
    return read_key_without_echo();
}

void DosKernel::flush_keyboard() { m_console.flush(); }

bool DosKernel::input_available() {
    auto ready = input_ready(STANDARD_INPUT);
    return ready && ready.value();
}

// --- the register shims ---

void DosKernel::character_output(Registers& regs) {
    direct_console_output(regs.dl());
    regs.set_al(regs.dl());
}

void DosKernel::direct_console_io(Registers& regs) {
    if (regs.dl() != DIRECT_CONSOLE_INPUT) {
        character_output(regs);
        return;
    }
    const std::optional<uint8_t> key = read_key_without_echo();
    regs.set_al(key.value_or(NO_KEY));
    regs.set(flag::ZF, !key.has_value());
}

void DosKernel::input_without_echo(Registers& regs) {
    const std::optional<uint8_t> key = wait_standard_input();
    if (!key && leads_to_console(STANDARD_INPUT)) ++m_unanswered_key_waits;
    regs.set_al(key.value_or(NO_KEY));
}

void DosKernel::input_with_echo(Registers& regs) {
    input_without_echo(regs);
    if (regs.al() != NO_KEY) direct_console_output(regs.al());
}

void DosKernel::buffered_input(Registers& regs) {
    const uint8_t room = m_memory.read8(regs.ds(), uint16_t(regs.dx() + BUFFER_ROOM));
    if (room == 0) return;
    const size_t capacity = size_t(room) - 1;
    std::string line;
    if (leads_to_console(STANDARD_INPUT)) {
        ConsoleDevice::EditedLine edited = m_console.edit_line(capacity);
        if (!edited.entered) ++m_unanswered_key_waits;
        line = std::move(edited.text);
        const uint8_t end = CARRIAGE_RETURN;
        write_console(std::span(&end, 1));  // the line's echo is all on CON
    } else {
        // A redirection gives its bytes up to the CR; what does not fit is read and lost.
        while (const std::optional<uint8_t> byte = read_key_without_echo()) {
            if (*byte == CARRIAGE_RETURN) break;
            if (line.size() < capacity) line += char(*byte);
        }
    }
    line += char(CARRIAGE_RETURN);
    m_memory.write8(regs.ds(), uint16_t(regs.dx() + BUFFER_COUNT), uint8_t(line.size() - 1));
    m_memory.write_bytes(regs.ds(), uint16_t(regs.dx() + BUFFER_TEXT),
                         std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
}

void DosKernel::print_string(Registers& regs) {
    std::vector<uint8_t> text;
    // A string without its '$' stops at the end of the segment rather than never.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint8_t c = m_memory.read8(regs.ds(), uint16_t(regs.dx() + i));
        if (c == STRING_END) break;
        text.push_back(c);
    }
    write_standard_output(text);
    regs.set_al(STRING_END);
}

void DosKernel::input_status(Registers& regs) { regs.set_al(input_available() ? STATUS_READY : STATUS_NOT_READY); }

void DosKernel::flush_and_input(Registers& regs) {
    flush_keyboard();
    const uint8_t function = regs.al();
    if (std::ranges::find(INPUT_AFTER_FLUSH, function) == std::end(INPUT_AFTER_FLUSH)) {
        regs.set_al(0);
        return;
    }
    // Through the table, so that a function not built yet is answered and recorded as such.
    regs.set_ah(function);
    dispatch(regs);
}

}  // namespace basrun::platform
