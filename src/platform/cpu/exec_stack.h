/*
 * Covers the instructions that move words between the instruction stream, the registers, the flags
 * and the stack, along with halting and interrupt enabling. Each handler finishes its work through
 * the shared context, and stack pointer arithmetic wraps at 16 bits.
 */
#pragma once
// Machine control and the word stack (PUSH is in exec_elements.h): NOP HLT PUSHL PUSHR POPR MOVI PUSHF POPF CLI STI
// CLC STC DROP ADJSP DUP DUPL SWAP LEA.

#include "platform/cpu/context.h"

namespace basrun::platform {

template <>
BASRUN_HOT void execute<Opcode::NOP>(ExecutionContext&) {}

// A halt with IF clear can never end: nothing but an interrupt wakes the CPU.
template <>
BASRUN_HOT void execute<Opcode::HLT>(ExecutionContext& c) {
    if (!(c.flags() & flag::IF)) c.fault("halted with interrupts disabled", 1);
    c.halt();
}

template <>
BASRUN_HOT void execute<Opcode::PUSHL>(ExecutionContext& c) {
    c.push32(c.fetch32());
}

template <>
BASRUN_HOT void execute<Opcode::PUSHR>(ExecutionContext& c) {
    c.push16(c.read_register(c.fetch_register()));
}

template <>
BASRUN_HOT void execute<Opcode::POPR>(ExecutionContext& c) {
    const uint8_t number = c.fetch_register();
    c.write_register(number, c.pop16());
}

template <>
BASRUN_HOT void execute<Opcode::MOVI>(ExecutionContext& c) {
    // Fetched into a local first: C++ leaves the evaluation order of arguments open, and the
    // register number precedes the immediate word in the instruction.
    const uint8_t number = c.fetch_register();
    c.write_register(number, c.fetch16());
}

template <>
BASRUN_HOT void execute<Opcode::PUSHF>(ExecutionContext& c) {
    c.push16(c.flags());
}

template <>
BASRUN_HOT void execute<Opcode::POPF>(ExecutionContext& c) {
    c.load_flags(c.pop16());
}

template <>
BASRUN_HOT void execute<Opcode::CLI>(ExecutionContext& c) {
    c.set_flags(uint16_t(c.flags() & ~flag::IF));
}

template <>
BASRUN_HOT void execute<Opcode::STI>(ExecutionContext& c) {
    c.set_flags(uint16_t(c.flags() | flag::IF));
    // An interrupt may have been waiting while IF was clear, so the loop is asked to look again,
    // after the flag is set.
    c.request_attention();
}

template <>
BASRUN_HOT void execute<Opcode::CLC>(ExecutionContext& c) {
    c.set_flags(uint16_t(c.flags() & ~flag::CF));
}

template <>
BASRUN_HOT void execute<Opcode::STC>(ExecutionContext& c) {
    c.set_flags(uint16_t(c.flags() | flag::CF));
}

template <>
BASRUN_HOT void execute<Opcode::DROP>(ExecutionContext& c) {
    // Discards the top word without reading it.
    c.sp = uint16_t(c.sp + 2);
}

template <>
BASRUN_HOT void execute<Opcode::ADJSP>(ExecutionContext& c) {
    // Wrapping makes the operand work as signed: 4 releases two words, 0xFFFC lowers SP by 4 and
    // reserves two.
    c.sp = uint16_t(c.sp + c.fetch16());
}

template <>
BASRUN_HOT void execute<Opcode::DUP>(ExecutionContext& c) {
    c.push16(c.peek16());
}

template <>
BASRUN_HOT void execute<Opcode::DUPL>(ExecutionContext& c) {
    // Reads both words in place, leaving SP alone until the push.
    c.push32(c.read<uint32_t>(c.in_stack(c.sp)));
}

template <>
BASRUN_HOT void execute<Opcode::SWAP>(ExecutionContext& c) {
    const uint16_t b = c.pop16();
    const uint16_t a = c.pop16();
    // Pushing the old top first leaves the word that was beneath it on top.
    c.push16(b);
    c.push16(a);
}

template <>
BASRUN_HOT void execute<Opcode::LEA>(ExecutionContext& c) {
    // Pushes the offset alone, without a segment. Negative displacements work by wrapping: BP
    // 0x0100 plus 0xFFFC gives 0x00FC.
    c.push16(uint16_t(c.regs.bp() + c.fetch16()));
}

}  // namespace basrun::platform
