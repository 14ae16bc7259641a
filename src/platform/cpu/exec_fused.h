#pragma once
// LD16.ABS and FLDS.ABS, and the sequences they begin, which the code generator emits for
// INTEGER and SINGLE loops and conditions:
//
//   ld16.abs a; ld16.abs b; cmp; jcc              compare two variables and jump
//   ld16.abs a; ld16.abs b; add|sub; into; st16.abs z   z = a + b (a FOR's step, a sum)
//   ld16.abs a; jfalse|jtrue                      test a variable
//   flds.abs a; flds.abs b; fcom; jcc             the same for SINGLEs
//   flds.abs a; flds.abs b; fadd; fsts.abs z
//
// A sequence runs as one step when it could run now anyway (the budget lets it, it lies in the
// code window) and its operands and stack slots lie in plain RAM (and the FP stack has room for
// two more). It counts as its instructions and leaves what they would leave, the words below
// SP included; an overflow takes INT 4 from its INTO, an FPU exception its trap after the
// instruction that raised it, as usual. Anything else runs one instruction at a time.

#include "platform/cpu/exec_control.h"
#include "platform/cpu/exec_float.h"
#include "platform/cpu/exec_integer.h"
#include "platform/cpu/exec_memory.h"

namespace basrun::platform {

// The word operand `at` bytes past `p`.
BASRUN_HOT uint16_t operand_at(const uint8_t* p, int at) {
    uint16_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// Whether the instruction `at` bytes past the first's operand lies in the code window and the
// budget lets `instructions` more run with the first. Only the first instruction's nine bytes
// may be looked at before: the loop made sure of those (in the window, or a copy).
BASRUN_HOT bool sequence_may_run(const ExecutionContext& c, int at, uint64_t instructions) {
    static_assert(MAX_INSTRUCTION_SIZE == 9);
    return c.left >= instructions && uintptr_t(c.pc) + at < c.window_end;
}

// Two word loads onto the stack: the values, each written to its slot below SP as it is read.
BASRUN_HOT bool load_word_pair(ExecutionContext& c, uint16_t& a, uint16_t& b) {
    const uint16_t a_at = operand_at(c.pc, 0), b_at = operand_at(c.pc, 3);
    if (!c.data.holds(a_at, 2) || !c.data.holds(b_at, 2) || c.sp < 4 || !c.stack.holds(uint16_t(c.sp - 4), 4) ||
        !c.clear_of_code(uint16_t(c.sp - 4), 4))
        return false;
    a = c.data.load<uint16_t>(a_at);
    c.stack.store<uint16_t>(uint16_t(c.sp - 2), a);
    b = c.data.load<uint16_t>(b_at);
    c.stack.store<uint16_t>(uint16_t(c.sp - 4), b);
    return true;
}

// ld16.abs a; ld16.abs b; cmp; jcc: the comparison pops both again.
BASRUN_HOT bool compare_and_jump(ExecutionContext& c) {
    constexpr int JUMP = 6;
    const unsigned condition = unsigned(c.pc[JUMP] - uint8_t(Opcode::JO));
    uint16_t a, b;
    if (condition >= CONDITION_COUNT || !sequence_may_run(c, JUMP, 3) || !load_word_pair(c, a, b)) return false;
    c.set_flags(alu::merge_flags(c.flags(), alu::sub(a, b).flags));
    c.left -= 3;
    c.pc += JUMP + 1;
    jump_relative_if(c, alu::condition_holds(c.flags(), Condition(condition)));
    return true;
}

// ld16.abs a; ld16.abs b; add|sub; into; st16.abs z. The result replaces a in its slot.
template <typename Operation>
BASRUN_HOT bool combine_and_store(ExecutionContext& c, Operation operation) {
    constexpr int STORE = 7;
    if (c.pc[STORE - 1] != uint8_t(Opcode::INTO) || c.pc[STORE] != uint8_t(Opcode::ST16_ABS) ||
        !sequence_may_run(c, STORE, 4))
        return false;
    const uint16_t z_at = operand_at(c.pc, STORE + 1);
    uint16_t a, b;
    if (!c.data.holds(z_at, 2) || !load_word_pair(c, a, b)) return false;
    const alu::Outcome<uint16_t> outcome = operation(a, b);
    c.set_flags(alu::merge_flags(c.flags(), outcome.flags));
    c.stack.store<uint16_t>(uint16_t(c.sp - 2), outcome.value);
    if (__builtin_expect(c.flags() & flag::OF, 0)) {
        c.left -= 3;
        c.sp = uint16_t(c.sp - 2);
        c.pc += STORE;
        c.enter_interrupt(abi::VECTOR_OVERFLOW);
        return true;
    }
    c.data.store<uint16_t>(z_at, outcome.value);
    c.left -= 4;
    c.pc += STORE + 3;
    return true;
}

// ld16.abs a; jfalse|jtrue.
BASRUN_HOT bool test_and_jump(ExecutionContext& c, bool jump_if_zero) {
    constexpr int JUMP = 2;
    const uint16_t a_at = operand_at(c.pc, 0);
    if (!sequence_may_run(c, JUMP, 1) || !c.data.holds(a_at, 2) || c.sp < 2 || !c.stack.holds(uint16_t(c.sp - 2), 2) ||
        !c.clear_of_code(uint16_t(c.sp - 2), 2))
        return false;
    const uint16_t a = c.data.load<uint16_t>(a_at);
    c.stack.store<uint16_t>(uint16_t(c.sp - 2), a);
    c.left -= 1;
    c.pc += JUMP + 1;
    jump_relative_if(c, (a == 0) == jump_if_zero);
    return true;
}

// Tests rather than a switch, which would cost an indirect jump of its own.
BASRUN_HOT bool word_sequence(ExecutionContext& c) {
    const uint8_t next = c.pc[2];
    if (next == uint8_t(Opcode::LD16_ABS)) {
        const uint8_t operation = c.pc[5];
        if (operation == uint8_t(Opcode::CMP)) return compare_and_jump(c);
        if (operation == uint8_t(Opcode::ADD)) return combine_and_store(c, alu::add<uint16_t>);
        if (operation == uint8_t(Opcode::SUB)) return combine_and_store(c, alu::sub<uint16_t>);
        return false;
    }
    if (next == uint8_t(Opcode::JFALSE)) return test_and_jump(c, true);
    if (next == uint8_t(Opcode::JTRUE)) return test_and_jump(c, false);
    return false;
}

template <>
BASRUN_HOT void execute<Opcode::LD16_ABS>(ExecutionContext& c) {
    if (!word_sequence(c)) load<WordKind, AddressMode::Abs>(c);
}

// Two SINGLE loads that the FP stack has room for.
BASRUN_HOT bool load_single_pair(ExecutionContext& c, long double& a, long double& b) {
    const uint16_t a_at = operand_at(c.pc, 0), b_at = operand_at(c.pc, 3);
    if (c.fpu.depth() > FPU_REGISTER_COUNT - 2 || !c.data.holds(a_at, 4) || !c.data.holds(b_at, 4)) return false;
    a = c.data.load<float>(a_at);
    b = c.data.load<float>(b_at);
    return true;
}

// flds.abs a; flds.abs b; fcom; jcc. An unordered pair traps after the FCOM when invalid
// operation is unmasked, before the jump.
BASRUN_HOT bool compare_singles_and_jump(ExecutionContext& c) {
    constexpr int JUMP = 6;
    const unsigned condition = unsigned(c.pc[JUMP] - uint8_t(Opcode::JO));
    long double a, b;
    if (condition >= CONDITION_COUNT || !sequence_may_run(c, JUMP, 3) || !load_single_pair(c, a, b)) return false;
    const FpuOrder order = c.fpu.compare(a, b);
    c.set_flags(alu::merge_flags(c.flags(), ORDER_FLAGS[static_cast<int>(order)]));
    c.pc += JUMP;
    if (__builtin_expect(c.fpu.trap_pending(), 0)) {
        c.left -= 2;
        c.finish_float();
        return true;
    }
    c.left -= 3;
    ++c.pc;
    jump_relative_if(c, alu::condition_holds(c.flags(), Condition(condition)));
    return true;
}

// flds.abs a; flds.abs b; fadd; fsts.abs z. A trap after the FADD leaves the sum on the FP
// stack; after the FSTS, stored.
BASRUN_HOT bool add_singles_and_store(ExecutionContext& c) {
    constexpr int STORE = 6;
    long double a, b;
    if (c.pc[STORE] != uint8_t(Opcode::FSTS_ABS) || !sequence_may_run(c, STORE, 3)) return false;
    const uint16_t z_at = operand_at(c.pc, STORE + 1);
    if (!c.data.holds(z_at, 4) || !load_single_pair(c, a, b)) return false;
    const long double sum = c.fpu.add(a, b);
    if (__builtin_expect(c.fpu.trap_pending(), 0)) {
        c.fpu.push(sum);
        c.left -= 2;
        c.pc += STORE;
        c.finish_float();
        return true;
    }
    c.data.store<float>(z_at, c.fpu.to_single(sum));
    c.left -= 3;
    c.pc += STORE + 3;
    c.finish_float();
    return true;
}

BASRUN_HOT bool single_sequence(ExecutionContext& c) {
    if (c.pc[2] != uint8_t(Opcode::FLDS_ABS)) return false;
    const uint8_t operation = c.pc[5];
    if (operation == uint8_t(Opcode::FCOM)) return compare_singles_and_jump(c);
    if (operation == uint8_t(Opcode::FADD)) return add_singles_and_store(c);
    return false;
}

template <>
BASRUN_HOT void execute<Opcode::FLDS_ABS>(ExecutionContext& c) {
    if (!single_sequence(c)) load<SingleKind, AddressMode::Abs>(c);
}

}  // namespace basrun::platform
