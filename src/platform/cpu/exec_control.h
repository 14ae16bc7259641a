/*
 * Carries out the instructions that change where execution continues. A handler starts just past
 * its opcode, fetches its operands from there and only then changes IP, because a later fetch
 * would read at the target. Jumps with a 16-bit displacement meet in jump_relative_if(); far calls
 * and returns meet in call_far() and return_far(), which must agree on the order of the words on
 * the stack.
 */
#pragma once
// Conditions, jumps, calls, returns, interrupts and native calls. Relative targets count from
// the next instruction; every return address pushed is the next instruction's.

#include "platform/cpu/alu.h"
#include "platform/cpu/context.h"

namespace basrun::platform {

template <>
BASRUN_HOT void execute<Opcode::SET>(ExecutionContext& c) {
    const uint8_t condition = c.fetch8();
    if (__builtin_expect(condition >= CONDITION_COUNT, 0)) c.fault("invalid condition number", 2);
    // True is all ones, -1 as a signed word, so a bitwise NOT turns it into false and back.
    c.push16(alu::condition_holds(c.flags(), Condition(condition)) ? 0xFFFF : 0);
}

// The displacement is fetched even when the jump is not taken, otherwise its two bytes would run
// as code. The sum wraps at 16 bits, which makes backward jumps work: next instruction 0010h plus
// FFFCh gives 000Ch.
BASRUN_HOT void jump_relative_if(ExecutionContext& c, bool taken) {
    const uint16_t displacement = c.fetch16();
    if (taken) c.set_ip(uint16_t(c.ip() + displacement));
}

template <>
BASRUN_HOT void execute<Opcode::JMPS>(ExecutionContext& c) {
    // Sign-extended from one byte: FEh is -2, which leads back to this two-byte instruction
    // itself.
    const int8_t displacement = int8_t(c.fetch8());
    c.set_ip(uint16_t(c.ip() + displacement));
}

#define BASRUN_CONDITIONAL_JUMP(CONDITION)                                          \
    template <>                                                                     \
    BASRUN_HOT void execute<Opcode::J##CONDITION>(ExecutionContext & c) {           \
        jump_relative_if(c, alu::condition_holds(c.flags(), Condition::CONDITION)); \
    }
BASRUN_CONDITIONAL_JUMP(O)
BASRUN_CONDITIONAL_JUMP(NO)
BASRUN_CONDITIONAL_JUMP(B)
BASRUN_CONDITIONAL_JUMP(AE)
BASRUN_CONDITIONAL_JUMP(E)
BASRUN_CONDITIONAL_JUMP(NE)
BASRUN_CONDITIONAL_JUMP(BE)
BASRUN_CONDITIONAL_JUMP(A)
BASRUN_CONDITIONAL_JUMP(S)
BASRUN_CONDITIONAL_JUMP(NS)
BASRUN_CONDITIONAL_JUMP(P)
BASRUN_CONDITIONAL_JUMP(NP)
BASRUN_CONDITIONAL_JUMP(L)
BASRUN_CONDITIONAL_JUMP(GE)
BASRUN_CONDITIONAL_JUMP(LE)
BASRUN_CONDITIONAL_JUMP(G)
#undef BASRUN_CONDITIONAL_JUMP

template <>
BASRUN_HOT void execute<Opcode::JMP>(ExecutionContext& c) {
    jump_relative_if(c, true);
}
template <>
BASRUN_HOT void execute<Opcode::JFALSE>(ExecutionContext& c) {
    // The tested word is popped whether or not the jump is taken.
    jump_relative_if(c, c.pop16() == 0);
}
template <>
BASRUN_HOT void execute<Opcode::JTRUE>(ExecutionContext& c) {
    jump_relative_if(c, c.pop16() != 0);
}

template <>
BASRUN_HOT void execute<Opcode::CALLN>(ExecutionContext& c) {
    const uint16_t displacement = c.fetch16();
    const uint16_t next = c.ip();
    c.push16(next);
    c.set_ip(uint16_t(next + displacement));
}
template <>
BASRUN_HOT void execute<Opcode::RETN>(ExecutionContext& c) {
    c.set_ip(c.pop16());
}
template <>
BASRUN_HOT void execute<Opcode::RETNA>(ExecutionContext& c) {
    // Must be read before IP changes. With SP at 0FF0h and an operand of 4, the return address
    // goes first (0FF2h), then the arguments above it (0FF6h).
    const uint16_t argument_bytes = c.fetch16();
    c.set_ip(c.pop16());
    c.sp = uint16_t(c.sp + argument_bytes);
}

// CS goes first, so the offset ends up on top, where return_far() expects it.
BASRUN_HOT void call_far(ExecutionContext& c, FarAddress target) {
    c.push16(c.cs);
    c.push16(c.ip());
    c.jump_far(target);
}
BASRUN_HOT void return_far(ExecutionContext& c, uint16_t argument_bytes) {
    const uint16_t offset = c.pop16();
    c.jump_far({c.pop16(), offset});
    c.sp = uint16_t(c.sp + argument_bytes);
}

// The operand of CALLF is the 4 bytes after the opcode: offset, then segment. The patch trap
// rewrites them in place, so they are fetched fresh on every execution.
template <>
BASRUN_HOT void execute<Opcode::CALLF>(ExecutionContext& c) {
    call_far(c, FarAddress::unpack(c.fetch32()));
}
template <>
BASRUN_HOT void execute<Opcode::CALLFI>(ExecutionContext& c) {
    const uint16_t offset = c.pop16();
    call_far(c, {c.pop16(), offset});
}
template <>
BASRUN_HOT void execute<Opcode::RETF>(ExecutionContext& c) {
    return_far(c, 0);
}
template <>
BASRUN_HOT void execute<Opcode::RETFA>(ExecutionContext& c) {
    return_far(c, c.fetch16());
}
template <>
BASRUN_HOT void execute<Opcode::JMPF>(ExecutionContext& c) {
    c.jump_far(FarAddress::unpack(c.fetch32()));
}
template <>
BASRUN_HOT void execute<Opcode::JMPI>(ExecutionContext& c) {
    c.set_ip(c.pop16());
}

template <>
BASRUN_HOT void execute<Opcode::INT>(ExecutionContext& c) {
    c.enter_interrupt(c.fetch8());
}
template <>
BASRUN_HOT void execute<Opcode::IRET>(ExecutionContext& c) {
    return_far(c, 0);
    // The flags lie above the return address, so they can be popped only after return_far() has
    // taken its two words.
    c.load_flags(c.pop16());
}

template <>
BASRUN_HOT void execute<Opcode::NATIVE>(ExecutionContext& c) {
    c.call_native(c.fetch16());
}

}  // namespace basrun::platform
