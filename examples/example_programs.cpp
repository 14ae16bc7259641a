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

}  // namespace

std::vector<ExampleProgram> example_programs() { return {hello(), exit_code(), key_echo()}; }

}  // namespace basrun::examples
