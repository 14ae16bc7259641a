/*
 * Runs the arithmetic, comparison and control instructions of the FP stack kept in c.fpu.
 * Arithmetic handlers pass a lambda to float_binary() or float_unary(), loads and rearrangements
 * go through float_push(), and comparisons through float_compare(), which turns the result into
 * FLAGS for the conditional jumps. The handlers for the control and status words move them over
 * the word stack, not the FP stack.
 */
#pragma once
// The floating-point stack operations. Stack effects are always carried out as written: a
// missing operand (stack underflow) reads as the indefinite, a push onto a full stack
// (stack overflow) stores the indefinite. Every operation ends in finish_float(), which takes
// the FPU trap when an unmasked exception was raised.

#include <bit>
#include <cmath>

#include "platform/cpu/alu.h"
#include "platform/cpu/context.h"
#include "platform/cpu/fpu.h"

namespace basrun::platform {

// combine_top_two() decides which operand becomes a and which b; FSUB and FDIV depend on that
// order.
template <typename Operation>
BASRUN_HOT void float_binary(ExecutionContext& c, Operation operation) {
    c.fpu.combine_top_two(operation);
    c.finish_float();
}

// The operation also receives the Fpu, for those such as FSQRT and FRND that are computed by its
// members.
template <typename Operation>
BASRUN_HOT void float_unary(ExecutionContext& c, Operation operation) {
    const long double a = c.fpu.pop();
    c.fpu.push(operation(c.fpu, a));
    c.finish_float();
}

// Values are pushed left to right, so the last argument ends on top. The trap check comes once,
// after all of them.
template <typename... Values>
BASRUN_HOT void float_push(ExecutionContext& c, Values... values) {
    (c.fpu.push(values), ...);
    c.finish_float();
}

// FLAGS after a floating-point comparison, as an unsigned integer comparison would set them.
constexpr uint16_t ORDER_FLAGS[] = {
    flag::CF,                        // less
    flag::ZF,                        // equal
    0,                               // greater
    flag::ZF | flag::PF | flag::CF,  // unordered
};

// The order serves as index into ORDER_FLAGS, so the table must follow FpuOrder's numbering. FLAGS
// are set before finish_float(), so a trap finds the comparison's result already in place.
BASRUN_HOT void float_compare(ExecutionContext& c, long double a, long double b) {
    const FpuOrder order = c.fpu.compare(a, b);
    c.set_flags(alu::merge_flags(c.flags(), ORDER_FLAGS[static_cast<int>(order)]));
    c.finish_float();
}

template <>
BASRUN_HOT void execute<Opcode::FADD>(ExecutionContext& c) {
    float_binary(c, [](long double a, long double b) { return a + b; });
}
template <>
BASRUN_HOT void execute<Opcode::FSUB>(ExecutionContext& c) {
    float_binary(c, [](long double a, long double b) { return a - b; });
}
template <>
BASRUN_HOT void execute<Opcode::FMUL>(ExecutionContext& c) {
    float_binary(c, [](long double a, long double b) { return a * b; });
}
template <>
BASRUN_HOT void execute<Opcode::FDIV>(ExecutionContext& c) {
    float_binary(c, [](long double a, long double b) { return a / b; });
}
template <>
BASRUN_HOT void execute<Opcode::FCHS>(ExecutionContext& c) {
    // Negation rather than 0 - a, which would turn +0 into +0 instead of -0.
    float_unary(c, [](Fpu&, long double a) { return -a; });
}
template <>
BASRUN_HOT void execute<Opcode::FABS>(ExecutionContext& c) {
    float_unary(c, [](Fpu&, long double a) { return std::fabs(a); });
}
template <>
BASRUN_HOT void execute<Opcode::FSQRT>(ExecutionContext& c) {
    float_unary(c, [](Fpu& f, long double a) { return f.square_root(a); });
}
template <>
BASRUN_HOT void execute<Opcode::FRND>(ExecutionContext& c) {
    float_unary(c, [](Fpu& f, long double a) { return f.round_to_integer(a); });
}
template <>
BASRUN_HOT void execute<Opcode::FXCH>(ExecutionContext& c) {
    // Pushing the old top first leaves the other value above it: 1, 2 (top) becomes 2, 1 (top).
    const long double top = c.fpu.pop();
    const long double below = c.fpu.pop();
    float_push(c, top, below);
}
template <>
BASRUN_HOT void execute<Opcode::FDUP>(ExecutionContext& c) {
    // Popping and pushing twice needs one free register; on a full stack the second push
    // overflows.
    const long double top = c.fpu.pop();
    float_push(c, top, top);
}
template <>
BASRUN_HOT void execute<Opcode::FDROP>(ExecutionContext& c) {
    c.fpu.pop();
    c.finish_float();
}
template <>
BASRUN_HOT void execute<Opcode::FLDZ>(ExecutionContext& c) {
    float_push(c, 0.0L);
}
template <>
BASRUN_HOT void execute<Opcode::FLD1>(ExecutionContext& c) {
    float_push(c, 1.0L);
}
template <>
BASRUN_HOT void execute<Opcode::FLDI>(ExecutionContext& c) {
    // The eight operand bytes are a double's bit pattern, not an integer to convert:
    // 3FF0000000000000h pushes 1.0.
    float_push(c, static_cast<long double>(std::bit_cast<double>(c.fetch64())));
}
template <>
BASRUN_HOT void execute<Opcode::FCOM>(ExecutionContext& c) {
    // Two statements fix the order of the pops, which function arguments would leave open. The
    // value pushed first is the left side: after pushing 1 and then 2 the result is "less", and CF
    // is set.
    const long double b = c.fpu.pop();
    const long double a = c.fpu.pop();
    float_compare(c, a, b);
}
template <>
BASRUN_HOT void execute<Opcode::FTST>(ExecutionContext& c) {
    // The tested value is popped, so code that still needs it must duplicate it first.
    float_compare(c, c.fpu.pop(), 0.0L);
}
template <>
BASRUN_HOT void execute<Opcode::FINIT>(ExecutionContext& c) {
    c.fpu.reset();
}
template <>
BASRUN_HOT void execute<Opcode::FLDCW>(ExecutionContext& c) {
    c.fpu.set_control_word(c.pop16());
}
template <>
BASRUN_HOT void execute<Opcode::FSTCW>(ExecutionContext& c) {
    c.push16(c.fpu.control_word());
}
template <>
BASRUN_HOT void execute<Opcode::FSTSW>(ExecutionContext& c) {
    c.push16(c.fpu.status_word());
}
template <>
BASRUN_HOT void execute<Opcode::FCLEX>(ExecutionContext& c) {
    c.fpu.clear_exceptions();
}

}  // namespace basrun::platform
