#pragma once
// Bytecode to text, driven by the opcode table. One line per instruction:
//
//   OOOO  bytes                       mnemonic operands
//   0100  02 34 12                    push 1234h
//   0103  A7                          db A7h
//
// Bytes that are no instruction (an undefined opcode, or operands cut off by the end of the
// input) are shown one per line as "db XXh". Nothing past the end of the input is read.
//
// A patch-trap stub, the trap interrupt and the routine number after it, is one line that
// names its routine; so is a far call to such a stub when the listing knows where the code
// lies:
//
//   003B  95 40 00 00 00              callf 0000:0040 ; END (233)
//   0040  9B 3F E9                    int 3Fh ; END (233)
//
// The JumpList after a far call to ON n GOTO's or ON n GOSUB's stub is data, listed as its
// count and a line per target:
//
//   0048  95 D8 00 00 00              callf 0000:00D8 ; ON_GOTO (250)
//   004D  02                          db 02h ; JumpList of 2 targets
//   004E  91 00                       dw 0091h
//
// Operand notation: U8 "21h", Reg "bx", Cond "ge", Imm16 "1234h", Addr16 "[0100h]", Disp16
// signed decimal "-4", Rel16 the target offset "0123h", Far "F000:1234", Imm32 "12345678h",
// F64 the shortest decimal that reads back exactly, RegImm16 "ax, 0005h". Register and
// condition numbers that name nothing are shown as "#NN" (hex).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cpu/opcodes.h"
#include "platform/memory.h"

namespace basrun::platform {

// The instruction at `position`, or nullopt for an undefined byte or a cut-off instruction.
std::optional<Instruction> decode_instruction(std::span<const uint8_t> code, size_t position);

// "mnemonic operands" for an instruction located at `offset`.
std::string format_instruction(const Instruction& instruction, uint16_t offset);

// The inverse of format_instruction(): nullopt when the text is not an instruction.
std::optional<Instruction> parse_instruction(std::string_view text, uint16_t offset);

// The listing of `code`, whose first byte lies at offset `origin`.
std::vector<std::string> disassemble(std::span<const uint8_t> code, uint16_t origin = 0);
// The listing of `code` whose first byte lies at `start`: far calls into the code are followed
// to the stubs they reach.
std::vector<std::string> disassemble(std::span<const uint8_t> code, FarAddress start);

}  // namespace basrun::platform
