#include "examples/example_programs.h"

#include <stdexcept>
#include <string_view>

#include "platform/cpu/assembler.h"
#include "platform/loader/mz_image.h"

namespace basrun::examples {

namespace {

using platform::Assembler;
using platform::Reg;

std::vector<uint8_t> as_executable(const Assembler& code, uint16_t stack_bytes) {
    platform::MzImage image;
    image.load_image = code.finish();
    // The stack gets a segment of its own after the code.
    const uint16_t stack_segment = uint16_t(image.load_paragraphs());
    image.entry = {0, 0};
    image.stack = {stack_segment, stack_bytes};
    image.min_extra_paragraphs = uint16_t(stack_bytes / 16);
    auto file = platform::write_mz_image(image);
    if (!file) throw std::logic_error("example image rejected: " + file.error());
    return file.value();
}

void emit_text(Assembler& a, std::string_view text) {
    for (char c : text) a.byte(uint8_t(c));
}

// Greets through DOS and counts to five, then ends with exit code 0.
ExampleProgram hello() {
    constexpr std::string_view greeting = "Hello from the emulated PC!\r\n$";
    Assembler a;
    auto message = a.new_label();
    auto loop = a.new_label();
    auto digit = a.new_label();
    a.pushr(Reg::CS).popr(Reg::DS);
    a.push_offset(message).popr(Reg::DX).movi(Reg::AX, 0x0900).int_(0x21);
    // counter in CX: '1' .. '5', each followed by a blank
    a.movi(Reg::CX, '1');
    a.bind(loop);
    a.pushr(Reg::CX).popr(Reg::DX).movi(Reg::AX, 0x0200).int_(0x21);
    a.movi(Reg::DX, ' ').int_(0x21);
    a.pushr(Reg::CX).push(1).add().dup().popr(Reg::CX).push('6').cmp().jl(loop);
    a.push_offset(digit).popr(Reg::DX).movi(Reg::AX, 0x0900).int_(0x21);
    a.movi(Reg::AX, 0x4C00).int_(0x21);
    a.bind(message);
    emit_text(a, greeting);
    a.bind(digit);
    emit_text(a, "\r\n$");
    return {"HELLO.EXE", "Hello from the emulated PC!\r\n1 2 3 4 5 \r\n", 0, as_executable(a, 0x400), {}};
}

// Ends at once with the exit code 3, so a user sees that basrun passes it on.
ExampleProgram exit_code() {
    Assembler a;
    a.movi(Reg::AX, 0x4C03).int_(0x21);
    return {"EXITCODE.EXE", "", 3, as_executable(a, 0x100), {}};
}

// Types back what it reads from standard input (the keyboard, or a redirection) until Enter or
// an extended key, whose first byte is 00h.
ExampleProgram key_echo() {
    Assembler a;
    auto loop = a.new_label();
    auto done = a.new_label();
    a.bind(loop);
    a.movi(Reg::AX, 0x0800).int_(0x21);
    a.pushr(Reg::AX).push(0x00FF).and_().dup().popr(Reg::DX).dup().jfalse(done);
    a.push('\r').cmp().je(done);
    a.movi(Reg::AX, 0x0200).int_(0x21).jmp(loop);
    a.bind(done);
    a.movi(Reg::AX, 0x4C00).int_(0x21);
    return {"KEYECHO.EXE", "Hi!", 0, as_executable(a, 0x100), "Hi!{Enter}"};
}

// Types what is typed onto the printer, and on the screen, until Esc; Enter is a new line.
// The printer is PRN (handle 4), or the device its command tail names ("TYPEWRIT LPT2"). When
// the printer fails it says so and ends with exit code 1. Keys come from standard input, so at
// the end of a redirected input it goes on asking for more, as a DOS program would.
ExampleProgram typewriter() {
    // Its data lives in its PSP (DS at the start): the command tail becomes the device's name,
    // and the default FCB's first byte holds the character.
    constexpr uint16_t TAIL_LENGTH = 0x80;
    constexpr uint16_t TAIL = 0x81;
    constexpr uint16_t CHARACTER = 0x5C;
    constexpr uint16_t PRN_HANDLE = 4;
    Assembler a;
    auto skip_blanks = a.new_label();
    auto name_found = a.new_label();
    auto next_key = a.new_label();
    auto type_it = a.new_label();
    auto finished = a.new_label();
    auto cannot_open = a.new_label();
    auto printer_failed = a.new_label();
    auto say_and_fail = a.new_label();
    auto open_message = a.new_label();
    auto printer_message = a.new_label();

    a.movi(Reg::BX, PRN_HANDLE);
    a.movi(Reg::SI, TAIL);
    a.bind(skip_blanks).pushr(Reg::SI).ld8_ind().push(' ').cmp().jne(name_found);
    a.pushr(Reg::SI).push(1).add().popr(Reg::SI).jmp(skip_blanks);
    a.bind(name_found);
    a.ld8_abs(TAIL_LENGTH).push(TAIL).add().push(0).st8_ind();  // the CR ends the name
    a.pushr(Reg::SI).ld8_ind().jfalse(next_key);                // no name: PRN
    a.pushr(Reg::SI).popr(Reg::DX).movi(Reg::AX, 0x3D01).int_(0x21).jb(cannot_open);
    a.pushr(Reg::AX).popr(Reg::BX);

    a.bind(next_key);
    a.movi(Reg::AX, 0x0800).int_(0x21);
    a.pushr(Reg::AX).push(0x00FF).and_().st8_abs(CHARACTER);
    a.ld8_abs(CHARACTER).jtrue(type_it);
    a.movi(Reg::AX, 0x0800).int_(0x21).jmp(next_key);  // an extended key: its scan code goes too
    a.bind(type_it);
    a.ld8_abs(CHARACTER).push(0x1B).cmp().je(finished);
    auto echo = a.new_label();
    a.bind(echo);
    a.ld8_abs(CHARACTER).popr(Reg::DX).movi(Reg::AX, 0x0200).int_(0x21);
    a.movi(Reg::CX, 1).movi(Reg::DX, CHARACTER).movi(Reg::AX, 0x4000).int_(0x21).jb(printer_failed);
    a.pushr(Reg::AX).push(1).cmp().jne(printer_failed);
    a.ld8_abs(CHARACTER).push('\r').cmp().jne(next_key);
    a.push('\n').st8_abs(CHARACTER).jmp(echo);

    a.bind(finished).movi(Reg::AX, 0x4C00).int_(0x21);
    a.bind(cannot_open).push_offset(open_message).jmp(say_and_fail);
    a.bind(printer_failed).push_offset(printer_message);
    a.bind(say_and_fail).pushr(Reg::CS).popr(Reg::DS).popr(Reg::DX).movi(Reg::AX, 0x0900).int_(0x21);
    a.movi(Reg::AX, 0x4C01).int_(0x21);
    a.bind(open_message);
    emit_text(a, "\r\nNo such printer.\r\n$");
    a.bind(printer_message);
    emit_text(a, "\r\nThe printer does not answer.\r\n$");
    // Run without a printer attached, the first key already finds none.
    return {"TYPEWRIT.EXE", "H\r\nThe printer does not answer.\r\n", 1, as_executable(a, 0x100), "Hi!{Esc}"};
}

}  // namespace

std::vector<ExampleProgram> example_programs() { return {hello(), exit_code(), key_echo(), typewriter()}; }

}  // namespace basrun::examples
