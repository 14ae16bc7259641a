// Instruction pairs and sequences the interpreter runs as one step, against the same code run
// one instruction at a time (a budget of one never lets them run as one): IP, SP, FLAGS, the
// FPU's stack and status word, the words below SP, the variables and the instruction count all
// agree, also when the budget ends or an interrupt is taken inside, when the stack slot wraps,
// and when the first faults or traps.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "abi/array_descriptor.h"
#include "abi/conventions.h"
#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

constexpr uint8_t INTERRUPT = 0x60;

struct Outcome {
    uint16_t cs, ip, sp, flags, status;
    int depth;
    std::vector<long double> fp_stack;
    std::vector<uint16_t> below;  // the words just below SP
    std::vector<uint16_t> variables;
    std::vector<uint16_t> registers;  // AX CX DX
    uint64_t instructions;
    // NaNs compare by their sign: the indefinite against a NaN made otherwise.
    bool operator==(const Outcome& o) const {
        auto same = [](long double a, long double b) {
            return std::isnan(a) ? std::isnan(b) && std::signbit(a) == std::signbit(b) : a == b;
        };
        return cs == o.cs && ip == o.ip && sp == o.sp && flags == o.flags && status == o.status && depth == o.depth &&
               std::equal(fp_stack.begin(), fp_stack.end(), o.fp_stack.begin(), o.fp_stack.end(), same) &&
               below == o.below && variables == o.variables && registers == o.registers &&
               instructions == o.instructions;
    }
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "ip " << o.cs << ":" << o.ip << " sp " << o.sp << " flags " << o.flags << " status " << o.status
         << " depth " << o.depth << " instructions " << o.instructions << " st0 "
         << (o.fp_stack.empty() ? 0.0 : double(o.fp_stack[0])) << " below";
    for (const uint16_t w : o.below) *out << " " << w;
    *out << " variables";
    for (const uint16_t w : o.variables) *out << " " << w;
    *out << " registers";
    for (const uint16_t w : o.registers) *out << " " << w;
}

// Where the sequences below keep their variables: words, and SINGLEs.
constexpr uint16_t A = 0x0010, B = 0x0012, Z = 0x0014;
constexpr uint16_t SINGLE_A = 0x0020, SINGLE_B = 0x0024, SINGLE_Z = 0x0028;

struct Pair {
    const char* name;
    void (*emit)(Assembler&);  // what comes before the pair, and the pair
    uint16_t sp;
    uint16_t control_word;
};

class CpuFused : public CpuFixture {
protected:
    CpuFused() {
        auto handler = handler_at(0x0400);
        handler.push(0x5A5A).drop().iret();
        install_handler(INTERRUPT, handler);
        install_recorder(FPU_EXCEPTION_VECTOR);
    }

    // The control word, the code, then a halt. Returns the count of instructions before the
    // pair's second.
    uint64_t load(const Pair& p) {
        restart();
        cpu.clear_halt();
        cpu.fpu().reset();
        regs().sp() = p.sp;
        // What the last run left below SP must not pass for what this one wrote.
        for (int i = -8; i < 2; ++i) memory.write16(DATA, uint16_t(p.sp + 2 * i), 0xCCCC);
        auto a = code();
        a.push(p.control_word).fldcw();
        const size_t before = a.size();
        p.emit(a);
        a.hlt();
        a.load_into(memory);
        uint64_t instructions = 2;  // push, fldcw
        for (uint16_t at = uint16_t(before); at < a.size(); ++instructions)
            at = uint16_t(at + instruction_size(Opcode(memory.read8(CODE, uint16_t(ORIGIN + at)))));
        return instructions - 2;  // not the pair's second, nor the halt
    }

    Outcome outcome(uint64_t instructions) {
        Outcome o{regs().cs(), regs().ip, sp(), regs().flags, cpu.fpu().status_word(), cpu.fpu().depth(), {},
                  {},          {},        {},   instructions};
        for (int i = 0; i < cpu.fpu().depth(); ++i) o.fp_stack.push_back(cpu.fpu().st(i));
        for (int i = 1; i <= 4; ++i) o.below.push_back(memory.read16(DATA, uint16_t(sp() - 2 * i)));
        for (const uint16_t at : {A, B, Z}) o.variables.push_back(memory.read16(DATA, at));
        for (uint16_t at = SINGLE_A; at < SINGLE_Z + 4; at = uint16_t(at + 2))
            o.variables.push_back(memory.read16(DATA, at));
        o.registers = {regs().ax(), regs().cx(), regs().dx()};
        return o;
    }

    // Runs `first` instructions with budgets of `step`, takes the interrupt if asked, then the
    // rest with budgets of `step`.
    Outcome run_in(const Pair& p, uint64_t first, bool interrupt, uint64_t step) {
        load(p);
        uint64_t done = 0;
        while (done < first && !cpu.halted()) done += cpu.run(std::min(step, first - done));
        if (interrupt) cpu.interrupt(INTERRUPT);
        // A dozen instructions halt; a wrong IP may never.
        while (!cpu.halted() && done < 1000) done += cpu.run(std::min(step, 1000 - done));
        return outcome(done);
    }

    // Every budget: ending before any instruction, with an interrupt taken there or not.
    void expect_as_one_by_one(const Pair& p) {
        const uint64_t all = run_in(p, 0, false, 100000).instructions;
        for (uint64_t first = 0; first <= all; ++first) {
            SCOPED_TRACE("after " + std::to_string(first));
            EXPECT_EQ(run_in(p, first, false, 100000), run_in(p, first, false, 1));
            EXPECT_EQ(run_in(p, first, true, 100000), run_in(p, first, true, 1));
        }
    }
};

// FSTS.STK, FLDS.STK: ST0 rounded to SINGLE through the word stack.
const Pair ROUNDINGS[] = {
    {"a third", [](Assembler& a) { a.fld1().fldi(3).fdiv().fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"below others", [](Assembler& a) { a.fldi(2).fld1().fldi(3).fdiv().fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"a SINGLE denormal", [](Assembler& a) { a.fldi(1e-40).fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"too small for a SINGLE", [](Assembler& a) { a.fldi(1e-50).fchs().fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"overflow, masked", [](Assembler& a) { a.fldi(1e39).fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"overflow, trapped", [](Assembler& a) { a.fldi(-1e39).fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     uint16_t(fpu_control::AFTER_RESET & ~fpu_control::OM)},
    {"an infinity", [](Assembler& a) { a.fld1().fldz().fdiv().fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"a NaN", [](Assembler& a) { a.fldz().fldz().fdiv().fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     fpu_control::AFTER_RESET},
    {"an empty stack", [](Assembler& a) { a.fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP, fpu_control::AFTER_RESET},
    {"an empty stack, trapped", [](Assembler& a) { a.fsts_stk().flds_stk(); }, CpuFixture::STACK_TOP,
     uint16_t(fpu_control::AFTER_RESET & ~fpu_control::IM)},
    {"a slot that wraps below 0", [](Assembler& a) { a.fld1().fldi(3).fdiv().fsts_stk().flds_stk(); }, 0x0002,
     fpu_control::AFTER_RESET},
};

TEST_F(CpuFused, APairEndsAsItWouldOneInstructionAtATime) {
    for (const Pair& p : ROUNDINGS) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(run_in(p, 0, false, 100000), run_in(p, 0, false, 1));
    }
}

TEST_F(CpuFused, ABudgetOrAnInterruptBetweenItsTwoInstructions) {
    for (const Pair& p : ROUNDINGS) {
        SCOPED_TRACE(p.name);
        const uint64_t first = load(p);
        // The budget ends between them however much of it there was.
        EXPECT_EQ(cpu.run(first), first);
        const bool trapped = regs().cs() == HANDLERS && regs().ip == recorder_offset(FPU_EXCEPTION_VECTOR);
        EXPECT_TRUE(trapped || memory.read8(regs().cs(), regs().ip) == uint8_t(Opcode::FLDS_STK));
        EXPECT_EQ(run_in(p, first, false, 100000), run_in(p, first, false, 1));
        EXPECT_EQ(run_in(p, first, true, 100000), run_in(p, first, true, 1));
    }
}

// The pair's own result, that the comparisons above are of something.
TEST_F(CpuFused, RoundingToSingleLeavesTheSingleInSt0AndBelowSp) {
    const Outcome o = run_in(ROUNDINGS[0], 0, false, 100000);
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(o.fp_stack[0], static_cast<long double>(1.0f / 3.0f));
    EXPECT_NE(o.fp_stack[0], 1.0L / 3.0L);
    EXPECT_EQ(memory.read_single(DATA, uint16_t(STACK_TOP - 4)), 1.0f / 3.0f);
    EXPECT_EQ(o.sp, STACK_TOP);
}

// LD16.ABS and the sequences it begins: the variables set first, then the sequence.
void set_variables(Assembler& a, uint16_t first, uint16_t second) {
    a.push(first).st16_abs(A).push(second).st16_abs(B).push(0x5555).st16_abs(Z);
}
void compare_and_jump(Assembler& a, uint16_t first, uint16_t second, Condition condition, uint16_t second_at = B) {
    set_variables(a, first, second);
    const Label taken = a.new_label();
    a.ld16_abs(A).ld16_abs(second_at).cmp().jump_if(condition, taken).push(1).bind(taken).push(2);
}
void combine_and_store(Assembler& a, uint16_t first, uint16_t second, Opcode operation, uint16_t z_at = Z) {
    set_variables(a, first, second);
    a.ld16_abs(A).ld16_abs(B).instruction({operation}).into().st16_abs(z_at);
}
void test_and_jump(Assembler& a, uint16_t first, Opcode jump) {
    set_variables(a, first, 0);
    const Label taken = a.new_label();
    a.ld16_abs(A);
    jump == Opcode::JFALSE ? a.jfalse(taken) : a.jtrue(taken);
    a.push(1).bind(taken).push(2);
}

// The stack moved onto the code of the comparison, so that its two pushes overwrite its CMP and
// Jcc with NOPs (A and B are 0): one by one, those run instead.
void compare_over_its_own_code(Assembler& a) {
    set_variables(a, 0, 0);
    const uint16_t comparison = uint16_t(a.here() + 8);  // past the two MOVIs
    a.movi(Reg::SS, CpuFixture::CODE);
    a.movi(Reg::SP, uint16_t(comparison + 10));  // the slots: the CMP and the whole Jcc
    const Label taken = a.new_label();
    a.ld16_abs(A).ld16_abs(B).cmp().jump_if(Condition::E, taken).push(1).bind(taken).push(2);
}

constexpr uint16_t TOP = CpuFixture::STACK_TOP;
constexpr uint16_t CONTROL = fpu_control::AFTER_RESET;
const Pair WORD_SEQUENCES[] = {
    {"compare, jump taken", [](Assembler& a) { compare_and_jump(a, 3, 5, Condition::L); }, TOP, CONTROL},
    {"compare, jump not taken", [](Assembler& a) { compare_and_jump(a, 5, 3, Condition::L); }, TOP, CONTROL},
    {"compare unsigned", [](Assembler& a) { compare_and_jump(a, 0xFFFF, 1, Condition::A); }, TOP, CONTROL},
    {"compare with the slot just written", [](Assembler& a) { compare_and_jump(a, 9, 4, Condition::E, TOP - 2); }, TOP,
     CONTROL},
    {"compare, the slots wrap below 0", [](Assembler& a) { compare_and_jump(a, 3, 5, Condition::L); }, 0x0002, CONTROL},
    {"compare, a word that wraps", [](Assembler& a) { compare_and_jump(a, 3, 5, Condition::E, 0xFFFF); }, TOP, CONTROL},
    {"add and store", [](Assembler& a) { combine_and_store(a, 100, 23, Opcode::ADD); }, TOP, CONTROL},
    {"subtract and store back", [](Assembler& a) { combine_and_store(a, 100, 23, Opcode::SUB, A); }, TOP, CONTROL},
    {"add, overflow", [](Assembler& a) { combine_and_store(a, 0x7FFF, 1, Opcode::ADD); }, TOP, CONTROL},
    {"subtract, overflow", [](Assembler& a) { combine_and_store(a, 0x8000, 1, Opcode::SUB); }, TOP, CONTROL},
    {"add, store into a stack slot", [](Assembler& a) { combine_and_store(a, 1, 2, Opcode::ADD, TOP - 4); }, TOP,
     CONTROL},
    {"compare, the stack over its code", compare_over_its_own_code, TOP, CONTROL},
    {"test zero, jump if false", [](Assembler& a) { test_and_jump(a, 0, Opcode::JFALSE); }, TOP, CONTROL},
    {"test non-zero, jump if true", [](Assembler& a) { test_and_jump(a, 0x8000, Opcode::JTRUE); }, TOP, CONTROL},
    {"test, the slot wraps", [](Assembler& a) { test_and_jump(a, 0, Opcode::JTRUE); }, 0x0000, CONTROL},
};

// The elements of a one-dimensional array of three words, lower bound 0, at A, B and Z; its
// element-address routine (for a subscript out of range) halts.
constexpr uint16_t DESCRIPTOR = 0x0400;
constexpr FarAddress ELEMENT_ROUTINE = {CpuFixture::HANDLERS, 0x0200};
// The address of element `subscript` (a variable) pushed; then, as compiled code goes on,
// the element loaded or a constant stored into it.
enum class Then : uint8_t { Nothing, Load, Store };
void element_address(Assembler& a, uint16_t subscript, Then then = Then::Nothing, uint16_t count = 1) {
    set_variables(a, 7, subscript);
    a.push(DESCRIPTOR).ld16_abs(B).movi(Reg::CX, count).elem(ELEMENT_ROUTINE).pushr(Reg::DX).pushr(Reg::AX);
    if (then == Then::Load) a.ld16_far();
    if (then == Then::Store) a.push(0x1234).st16_far();
}
void constant_element_address(Assembler& a) {
    set_variables(a, 7, 1);
    a.push(DESCRIPTOR).push(1).movi(Reg::CX, 1).elem(ELEMENT_ROUTINE).pushr(Reg::DX).pushr(Reg::AX);
    a.push(0x4321).st16_far();
}
const Pair ELEMENT_SEQUENCES[] = {
    {"store a constant into an element", [](Assembler& a) { element_address(a, 2, Then::Store); }, TOP, CONTROL},
    {"load an element", [](Assembler& a) { element_address(a, 0, Then::Load); }, TOP, CONTROL},
    {"an element's address", [](Assembler& a) { element_address(a, 1); }, TOP, CONTROL},
    {"a subscript out of range", [](Assembler& a) { element_address(a, 3); }, TOP, CONTROL},
    {"a count that is not the descriptor's", [](Assembler& a) { element_address(a, 1, Then::Nothing, 2); }, TOP,
     CONTROL},
    {"a constant subscript", constant_element_address, TOP, CONTROL},
    {"the slots wrap below 0", [](Assembler& a) { element_address(a, 2, Then::Store); }, 0x0004, CONTROL},
};

class CpuFusedSequences : public CpuFused {
protected:
    CpuFusedSequences() {
        install_recorder(abi::VECTOR_OVERFLOW);
        auto routine = handler_at(ELEMENT_ROUTINE.offset);
        routine.hlt();
        routine.load_into(memory);
        namespace layout = abi::array_descriptor;
        const auto put = [&](uint16_t field, uint16_t value) {
            memory.write16(DATA, uint16_t(DESCRIPTOR + field), value);
        };
        put(layout::DATA_OFFSET, A);
        put(layout::DATA_SEGMENT, DATA);
        memory.write8(DATA, uint16_t(DESCRIPTOR + layout::DIMENSION_COUNT), 1);
        put(layout::ELEMENT_SIZE, 2);
        put(layout::DIMENSIONS + layout::DIMENSION_COUNT_OF_ELEMENTS, 3);
        put(layout::DIMENSIONS + layout::DIMENSION_LOWER_BOUND, 0);
    }
};

// FLDS.ABS and its sequences; `first` and `second` are pushed as DOUBLEs and stored as SINGLEs.
void set_singles(Assembler& a, double first, double second) {
    a.fldi(first).fsts_abs(SINGLE_A).fldi(second).fsts_abs(SINGLE_B).fldz().fsts_abs(SINGLE_Z);
}
void compare_singles(Assembler& a, double first, double second, Condition condition) {
    set_singles(a, first, second);
    const Label taken = a.new_label();
    a.flds_abs(SINGLE_A).flds_abs(SINGLE_B).fcom().jump_if(condition, taken).push(1).bind(taken).push(2);
}
void add_singles(Assembler& a, double first, double second) {
    set_singles(a, first, second);
    a.flds_abs(SINGLE_A).flds_abs(SINGLE_B).fadd().fsts_abs(SINGLE_Z);
}
void compare_singles_below_seven(Assembler& a) {
    for (int i = 0; i < 7; ++i) a.fld1();
    compare_singles(a, 1.5, 2.5, Condition::B);
}
constexpr double HUGE_SINGLE = 3e38, INFINITE = std::numeric_limits<double>::infinity();
constexpr uint16_t UNMASKED = fpu_control::AFTER_RESET & ~(fpu_control::IM | fpu_control::OM);
const Pair SINGLE_SEQUENCES[] = {
    {"compare, jump taken", [](Assembler& a) { compare_singles(a, 1.5, 2.5, Condition::B); }, TOP, CONTROL},
    {"compare, jump not taken", [](Assembler& a) { compare_singles(a, 2.5, 1.5, Condition::BE); }, TOP, CONTROL},
    {"compare equal", [](Assembler& a) { compare_singles(a, 0.1, 0.1, Condition::E); }, TOP, CONTROL},
    {"compare unordered", [](Assembler& a) { compare_singles(a, std::nan(""), 1, Condition::E); }, TOP, CONTROL},
    {"compare unordered, trapped", [](Assembler& a) { compare_singles(a, 1, std::nan(""), Condition::P); }, TOP,
     UNMASKED},
    {"compare below a full FP stack", compare_singles_below_seven, TOP, CONTROL},
    {"add and store", [](Assembler& a) { add_singles(a, 1.5, 2.25); }, TOP, CONTROL},
    {"add, the SINGLE overflows", [](Assembler& a) { add_singles(a, HUGE_SINGLE, HUGE_SINGLE); }, TOP, CONTROL},
    {"add, the SINGLE overflows, trapped", [](Assembler& a) { add_singles(a, HUGE_SINGLE, HUGE_SINGLE); }, TOP,
     UNMASKED},
    {"add infinities of both signs, trapped", [](Assembler& a) { add_singles(a, INFINITE, -INFINITE); }, TOP, UNMASKED},
};

TEST_F(CpuFusedSequences, SingleSequencesCompareAndAdd) {
    const struct {
        const Pair& sequence;
        uint16_t pushed;  // bytes left on the stack: 2 where the jump was taken
    } jumps[] = {
        {SINGLE_SEQUENCES[0], 2}, {SINGLE_SEQUENCES[1], 4}, {SINGLE_SEQUENCES[2], 2}, {SINGLE_SEQUENCES[3], 2}};
    for (const auto& c : jumps) {
        SCOPED_TRACE(c.sequence.name);
        EXPECT_EQ(run_in(c.sequence, 0, false, 100000).sp, uint16_t(TOP - c.pushed));
        EXPECT_EQ(cpu.fpu().depth(), 0);
    }
    run_in(SINGLE_SEQUENCES[4], 0, false, 100000);
    EXPECT_TRUE(stopped_in_recorder(FPU_EXCEPTION_VECTOR));
    EXPECT_EQ(memory.read8(trap_frame().cs, trap_frame().ip), uint8_t(Opcode::JP)) << "trapped before the jump";

    run_in(SINGLE_SEQUENCES[6], 0, false, 100000);
    EXPECT_EQ(memory.read_single(DATA, SINGLE_Z), 3.75f);
    EXPECT_EQ(cpu.fpu().depth(), 0);
    run_in(SINGLE_SEQUENCES[9], 0, false, 100000);
    EXPECT_TRUE(stopped_in_recorder(FPU_EXCEPTION_VECTOR));
    EXPECT_EQ(memory.read8(trap_frame().cs, trap_frame().ip), uint8_t(Opcode::FSTS_ABS)) << "trapped after the add";
    EXPECT_EQ(cpu.fpu().depth(), 1);
}

TEST_F(CpuFusedSequences, ElementSequencesStoreAndLoad) {
    const auto words = [](const Outcome& o) {
        return std::vector<uint16_t>(o.variables.begin(), o.variables.begin() + 3);
    };
    EXPECT_EQ(words(run_in(ELEMENT_SEQUENCES[0], 0, false, 100000)), (std::vector<uint16_t>{7, 2, 0x1234}));
    EXPECT_EQ(sp(), TOP);
    run_in(ELEMENT_SEQUENCES[1], 0, false, 100000);
    EXPECT_EQ(top(), 7);
    EXPECT_EQ(sp(), TOP - 2);
    run_in(ELEMENT_SEQUENCES[3], 0, false, 100000);
    EXPECT_EQ(regs().cs(), ELEMENT_ROUTINE.segment) << "the routine raises the error";
    EXPECT_EQ(words(run_in(ELEMENT_SEQUENCES[5], 0, false, 100000)), (std::vector<uint16_t>{7, 0x4321, 0x5555}));
}

TEST_F(CpuFusedSequences, ASequenceEndsAsItWouldOneInstructionAtATime) {
    using Table = std::span<const Pair>;
    for (const Table table : {Table(WORD_SEQUENCES), Table(SINGLE_SEQUENCES), Table(ELEMENT_SEQUENCES)}) {
        for (const Pair& p : table) {
            SCOPED_TRACE(p.name);
            expect_as_one_by_one(p);
        }
    }
}

// The sequences' own results, that the comparisons above are of something.
TEST_F(CpuFusedSequences, WordSequencesCompareAddAndTest) {
    const struct {
        const Pair& sequence;
        uint16_t pushed;  // bytes left on the stack: 2 where the jump was taken
        uint16_t z;
    } cases[] = {
        {WORD_SEQUENCES[0], 2, 0x5555},  {WORD_SEQUENCES[1], 4, 0x5555},  {WORD_SEQUENCES[2], 2, 0x5555},
        {WORD_SEQUENCES[3], 2, 0x5555},  {WORD_SEQUENCES[6], 0, 123},     {WORD_SEQUENCES[7], 0, 0x5555},
        {WORD_SEQUENCES[12], 2, 0x5555}, {WORD_SEQUENCES[13], 2, 0x5555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence.name);
        const Outcome o = run_in(c.sequence, 0, false, 100000);
        EXPECT_TRUE(cpu.halted());
        EXPECT_EQ(o.sp, uint16_t(c.sequence.sp - c.pushed));
        EXPECT_EQ(o.variables[2], c.z);
    }
    EXPECT_EQ(run_in(WORD_SEQUENCES[7], 0, false, 100000).variables[0], 77);
    run_in(WORD_SEQUENCES[8], 0, false, 100000);
    EXPECT_TRUE(stopped_in_recorder(abi::VECTOR_OVERFLOW));
    EXPECT_EQ(memory.read8(trap_frame().cs, trap_frame().ip), uint8_t(Opcode::ST16_ABS));
}

}  // namespace
}  // namespace basrun::platform::testing
