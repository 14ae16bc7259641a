/*
 * Implements the integer instructions as thin execute specialisations over a few templates that
 * fix the operand width at compile time. Each template pops its operands, lets an alu function
 * compute value and flags without touching the context, then merges those flags into the current
 * ones and pushes the value. Compare drops the value, complement leaves the flags alone, and
 * divide leaves them alone too unless it enters an interrupt. Add, subtract, multiply and LTOW end
 * by fusing with INTO, so their flags and result must be in place before that call.
 */
#pragma once
// Integer arithmetic on the word stack: the 16-bit and 32-bit groups, CWDL, LTOW and INTO.
// Binary operations pop b, then a, and push a op b. Division faults raise INT 0 after popping
// the operands (nothing is pushed); the return address is the next instruction.

#include "abi/conventions.h"
#include "platform/cpu/alu.h"
#include "platform/cpu/context.h"

namespace basrun::platform {

// Word and long operands through one interface, so each operation is written once.
template <typename T>
BASRUN_HOT T pop_operand(ExecutionContext& c) {
    if constexpr (sizeof(T) == 2)
        return c.pop16();
    else
        return c.pop32();
}
template <typename T>
BASRUN_HOT void push_operand(ExecutionContext& c, T v) {
    if constexpr (sizeof(T) == 2)
        c.push16(v);
    else
        c.push32(v);
}

// Usual ends the operation with the INTO fusion; None leaves it out for the bitwise operations.
enum class OverflowCheck : uint8_t { Usual, None };

// Declared ahead of its definition because arithmetic() and LTOW name this opcode in fuse<>()
// earlier on, and an explicit specialisation must be declared before a use that would instantiate
// the general template.
template <>
BASRUN_HOT void execute<Opcode::INTO>(ExecutionContext& c);

// The operations that can overflow are mostly followed by INTO: the pair runs as one.
template <typename T, OverflowCheck CHECK = OverflowCheck::Usual, typename Operation>
BASRUN_HOT void arithmetic(ExecutionContext& c, Operation operation) {
    // The right operand was pushed last, so it comes off first. Reversing these two pops would
    // turn 7 - 2 into 2 - 7.
    const T b = pop_operand<T>(c);
    const T a = pop_operand<T>(c);
    const alu::Outcome<T> outcome = operation(a, b);
    c.set_flags(alu::merge_flags(c.flags(), outcome.flags));
    push_operand<T>(c, outcome.value);
    if constexpr (CHECK == OverflowCheck::Usual) c.fuse<Opcode::INTO>();
}

template <typename T, typename Operation>
BASRUN_HOT void shift(ExecutionContext& c, Operation operation) {
    // The count is one word whatever the width of T, so it is popped with pop16() and not through
    // pop_operand.
    const uint16_t n = c.pop16();
    const T a = pop_operand<T>(c);
    const alu::ShiftOutcome<T> outcome = operation(a, n);
    // When the outcome reports no flag change, the flags of an earlier instruction must survive
    // the shift.
    if (outcome.changes_flags) c.set_flags(alu::merge_flags(c.flags(), outcome.flags));
    push_operand<T>(c, outcome.value);
}

enum class DivisionResult : uint8_t { Quotient, Remainder };

template <typename T, DivisionResult RESULT>
BASRUN_HOT void divide(ExecutionContext& c) {
    const T b = pop_operand<T>(c);
    const T a = pop_operand<T>(c);
    const alu::DivisionOutcome<T> outcome = alu::idiv(a, b);
    // Tested before the push, since on a fault neither quotient nor remainder may reach the stack.
    if (__builtin_expect(outcome.faults, 0)) {
        c.enter_interrupt(abi::VECTOR_DIVIDE_ERROR);
        return;
    }
    push_operand<T>(c, RESULT == DivisionResult::Quotient ? outcome.quotient : outcome.remainder);
}

template <typename T>
BASRUN_HOT void compare(ExecutionContext& c) {
    const T b = pop_operand<T>(c);
    const T a = pop_operand<T>(c);
    c.set_flags(alu::merge_flags(c.flags(), alu::sub(a, b).flags));
}

template <typename T>
BASRUN_HOT void negate(ExecutionContext& c) {
    // Negation is 0 - x, so the flags are those of a subtraction. The lowest value has no positive
    // counterpart and wraps to itself: 0x8000 stays 0x8000. No INTO is fused here.
    const alu::Outcome<T> outcome = alu::sub(T(0), pop_operand<T>(c));
    c.set_flags(alu::merge_flags(c.flags(), outcome.flags));
    push_operand<T>(c, outcome.value);
}

template <typename T>
BASRUN_HOT void complement(ExecutionContext& c) {
    // ~ promotes a 16-bit operand to int, so the cast cuts the result back: 0x00FF becomes
    // 0xFFFFFF00, then 0xFF00.
    push_operand<T>(c, T(~pop_operand<T>(c)));
}

// EXPRESSION is pasted into both lambdas and must call its operands a and b. For words, a & b has
// type int; the decltype(a) casts in the bitwise entries bring it back to the operand type, so
// that alu::logical works at the right width.
#define BASRUN_ARITHMETIC_OPCODES(NAME16, NAME32, CHECK, EXPRESSION)                       \
    template <>                                                                            \
    BASRUN_HOT void execute<Opcode::NAME16>(ExecutionContext & c) {                        \
        arithmetic<uint16_t, CHECK>(c, [](uint16_t a, uint16_t b) { return EXPRESSION; }); \
    }                                                                                      \
    template <>                                                                            \
    BASRUN_HOT void execute<Opcode::NAME32>(ExecutionContext & c) {                        \
        arithmetic<uint32_t, CHECK>(c, [](uint32_t a, uint32_t b) { return EXPRESSION; }); \
    }

BASRUN_ARITHMETIC_OPCODES(ADD, ADDL, OverflowCheck::Usual, alu::add(a, b))
BASRUN_ARITHMETIC_OPCODES(SUB, SUBL, OverflowCheck::Usual, alu::sub(a, b))
BASRUN_ARITHMETIC_OPCODES(IMUL, IMULL, OverflowCheck::Usual, alu::imul(a, b))
BASRUN_ARITHMETIC_OPCODES(AND, ANDL, OverflowCheck::None, alu::logical(decltype(a)(a& b)))
BASRUN_ARITHMETIC_OPCODES(OR, ORL, OverflowCheck::None, alu::logical(decltype(a)(a | b)))
BASRUN_ARITHMETIC_OPCODES(XOR, XORL, OverflowCheck::None, alu::logical(decltype(a)(a ^ b)))
#undef BASRUN_ARITHMETIC_OPCODES

template <>
BASRUN_HOT void execute<Opcode::SHL>(ExecutionContext& c) {
    shift<uint16_t>(c, alu::shl<uint16_t>);
}
template <>
BASRUN_HOT void execute<Opcode::SHR>(ExecutionContext& c) {
    shift<uint16_t>(c, alu::shr<uint16_t>);
}
template <>
BASRUN_HOT void execute<Opcode::SAR>(ExecutionContext& c) {
    shift<uint16_t>(c, alu::sar<uint16_t>);
}

template <>
BASRUN_HOT void execute<Opcode::IDIV>(ExecutionContext& c) {
    divide<uint16_t, DivisionResult::Quotient>(c);
}
template <>
BASRUN_HOT void execute<Opcode::IMOD>(ExecutionContext& c) {
    divide<uint16_t, DivisionResult::Remainder>(c);
}
template <>
BASRUN_HOT void execute<Opcode::IDIVL>(ExecutionContext& c) {
    divide<uint32_t, DivisionResult::Quotient>(c);
}
template <>
BASRUN_HOT void execute<Opcode::IMODL>(ExecutionContext& c) {
    divide<uint32_t, DivisionResult::Remainder>(c);
}

template <>
BASRUN_HOT void execute<Opcode::NEG>(ExecutionContext& c) {
    negate<uint16_t>(c);
}
template <>
BASRUN_HOT void execute<Opcode::NEGL>(ExecutionContext& c) {
    negate<uint32_t>(c);
}
template <>
BASRUN_HOT void execute<Opcode::NOT>(ExecutionContext& c) {
    complement<uint16_t>(c);
}
template <>
BASRUN_HOT void execute<Opcode::NOTL>(ExecutionContext& c) {
    complement<uint32_t>(c);
}
template <>
BASRUN_HOT void execute<Opcode::CMP>(ExecutionContext& c) {
    compare<uint16_t>(c);
}
template <>
BASRUN_HOT void execute<Opcode::CMPL>(ExecutionContext& c) {
    compare<uint32_t>(c);
}

template <>
BASRUN_HOT void execute<Opcode::CWDL>(ExecutionContext& c) {
    // The step through int16_t copies the sign into the upper word: 0xFFFE (-2) becomes
    // 0xFFFFFFFE, while 0x7FFF becomes 0x00007FFF.
    c.push32(uint32_t(int32_t(int16_t(c.pop16()))));
}

template <>
BASRUN_HOT void execute<Opcode::LTOW>(ExecutionContext& c) {
    const uint32_t value = c.pop32();
    // A long fits when sign-extending its low word gives it back. 0xFFFF8000 (-32768) does;
    // 0x00008000 (32768) does not, as its low word reads as -32768.
    const bool fits = int32_t(value) == int32_t(int16_t(value));
    // Only OF changes, and it is cleared on success so that a stale overflow cannot trigger the
    // INTO below. The low word is pushed in either case.
    c.set_flags(fits ? uint16_t(c.flags() & ~flag::OF) : uint16_t(c.flags() | flag::OF));
    c.push16(uint16_t(value));
    c.fuse<Opcode::INTO>();
}

template <>
BASRUN_HOT void execute<Opcode::INTO>(ExecutionContext& c) {
    if (c.flags() & flag::OF) c.enter_interrupt(abi::VECTOR_OVERFLOW);
}

}  // namespace basrun::platform
