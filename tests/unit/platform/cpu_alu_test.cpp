// Integer arithmetic: results and FLAGS for 16-bit and 32-bit operations, the division and
// overflow traps, and the conditions of SET and Jcc.

#include <string>

#include "cpu_test_fixture.h"
#include "platform/cpu/alu.h"

namespace basrun::platform::testing {
namespace {

// Runs short assembled programs on the emulated CPU and compares what they leave on the stack and
// in FLAGS with expected values. The table-driven tests load a known FLAGS value, push operands,
// execute one instruction and push FLAGS again, so FLAGS lies on top of the result. The trap tests
// instead stop in a recorder installed at the vector and inspect the interrupt frame. CPU, memory
// and registers belong to the fixture and carry over between cases, so loops call restart() before
// each run.
constexpr uint16_t CF = flag::CF, PF = flag::PF, AF = flag::AF, ZF = flag::ZF, SF = flag::SF, OF = flag::OF;
// Serves both as the default mask of a table row and as the "all set" starting value of FLAGS.
constexpr uint16_t ALL = alu::ARITHMETIC_FLAGS;

enum class Width { Word, Long };
// Decides what is pushed and what is left: Binary pushes a and b, Unary only a, Shift a and a
// word-sized count, and Compare pushes both but leaves no result.
enum class Shape { Binary, Unary, Shift, Compare };

// In Unary rows b is a placeholder that is not pushed; in Compare rows result is a placeholder
// that is not checked.
struct AluCase {
    Opcode opcode;
    Width width;
    Shape shape;
    uint32_t a;
    uint32_t b;
    uint32_t result;
    uint16_t flags;       // expected values of the flags in `mask`
    uint16_t mask = ALL;  // flags the operation sets; the others must keep their value
};

constexpr Width W = Width::Word;
constexpr Width L = Width::Long;
constexpr Shape BIN = Shape::Binary;

// With the default mask, a flag missing from a row must end up clear, even if it was set before.
// IMUL sets CF and OF when the signed product does not fit: 300 * 200 = 60000 exceeds 32767, while
// 181 * 181 = 32761 fits. Division truncates toward zero and the remainder takes the dividend's
// sign, so -7 / 2 gives -3 and -1. PF looks at the low byte only, so 0x8000 has it set.
const AluCase ALU_CASES[] = {
    {Opcode::ADD, W, BIN, 1, 2, 3, PF},
    {Opcode::ADD, W, BIN, 0xFFFF, 1, 0, CF | AF | ZF | PF},
    {Opcode::ADD, W, BIN, 0x7FFF, 1, 0x8000, AF | SF | PF | OF},
    {Opcode::ADD, W, BIN, 0x8000, 0x8000, 0, CF | OF | ZF | PF},
    {Opcode::ADD, W, BIN, 0x0008, 0x0008, 0x0010, AF},  // carry out of bit 3 only
    {Opcode::ADD, W, BIN, 0x0003, 0x0005, 0x0008, 0},
    {Opcode::SUB, W, BIN, 5, 3, 2, 0},
    {Opcode::SUB, W, BIN, 0, 1, 0xFFFF, CF | AF | SF | PF},
    {Opcode::SUB, W, BIN, 0x8000, 1, 0x7FFF, OF | AF | PF},
    {Opcode::SUB, W, BIN, 3, 3, 0, ZF | PF},
    {Opcode::SUB, W, BIN, 0x0020, 0x0008, 0x0018, AF | PF},  // borrow into bit 3
    {Opcode::IMUL, W, BIN, 300, 200, 0xEA60, CF | OF | SF | PF},
    {Opcode::IMUL, W, BIN, 0xFFFD, 4, 0xFFF4, SF},
    {Opcode::IMUL, W, BIN, 0x8000, 0xFFFF, 0x8000, CF | OF | SF | PF},
    {Opcode::IMUL, W, BIN, 181, 181, 32761, PF},
    {Opcode::AND, W, BIN, 0xF0F0, 0x0FF0, 0x00F0, PF},
    {Opcode::OR, W, BIN, 0x8000, 0x0001, 0x8001, SF},
    {Opcode::XOR, W, BIN, 0xAAAA, 0xAAAA, 0, ZF | PF},
    {Opcode::SHL, W, Shape::Shift, 0x8001, 1, 0x0002, CF | OF},
    {Opcode::SHL, W, Shape::Shift, 0x4000, 1, 0x8000, OF | SF | PF},
    {Opcode::SHL, W, Shape::Shift, 0x0001, 16, 0, CF | ZF | PF | OF},
    {Opcode::SHL, W, Shape::Shift, 0x0001, 32, 0x0001, 0, 0},  // count mod 32 is 0
    {Opcode::SHR, W, Shape::Shift, 0x8001, 1, 0x4000, CF | OF | PF},
    {Opcode::SHR, W, Shape::Shift, 0x0003, 2, 0, CF | ZF | PF},
    {Opcode::SAR, W, Shape::Shift, 0x8000, 15, 0xFFFF, SF | PF},
    {Opcode::SAR, W, Shape::Shift, 0xFFF6, 1, 0xFFFB, SF},
    {Opcode::SAR, W, Shape::Shift, 0x0005, 1, 0x0002, CF},
    {Opcode::SAR, W, Shape::Shift, 0xFFFF, 20, 0xFFFF, CF | SF | PF},
    {Opcode::NEG, W, Shape::Unary, 5, 0, 0xFFFB, CF | AF | SF},
    {Opcode::NEG, W, Shape::Unary, 0, 0, 0, ZF | PF},
    {Opcode::NEG, W, Shape::Unary, 0x8000, 0, 0x8000, CF | OF | SF | PF},
    {Opcode::NOT, W, Shape::Unary, 0x00FF, 0, 0xFF00, 0, 0},
    {Opcode::CMP, W, Shape::Compare, 0xFFFF, 1, 0, SF},
    {Opcode::CMP, W, Shape::Compare, 1, 0xFFFF, 0, CF | AF},
    {Opcode::IDIV, W, BIN, 7, 2, 3, 0, 0},
    {Opcode::IDIV, W, BIN, uint16_t(-7), 2, uint16_t(-3), 0, 0},
    {Opcode::IDIV, W, BIN, 7, uint16_t(-2), uint16_t(-3), 0, 0},
    {Opcode::IMOD, W, BIN, uint16_t(-7), 2, uint16_t(-1), 0, 0},
    {Opcode::IMOD, W, BIN, 7, uint16_t(-2), 1, 0, 0},
    {Opcode::IDIV, W, BIN, 0x8000, 1, 0x8000, 0, 0},

    {Opcode::ADDL, L, BIN, 0xFFFFFFFF, 1, 0, CF | AF | ZF | PF},
    {Opcode::ADDL, L, BIN, 0x7FFFFFFF, 1, 0x80000000, OF | SF | AF | PF},
    {Opcode::ADDL, L, BIN, 0x0000FFFF, 1, 0x00010000, AF | PF},
    {Opcode::SUBL, L, BIN, 0, 1, 0xFFFFFFFF, CF | AF | SF | PF},
    {Opcode::SUBL, L, BIN, 0x80000000, 1, 0x7FFFFFFF, OF | AF | PF},
    {Opcode::IMULL, L, BIN, 65536, 65536, 0, CF | OF | ZF | PF},
    {Opcode::IMULL, L, BIN, uint32_t(-2), 3, uint32_t(-6), SF | PF},
    {Opcode::ANDL, L, BIN, 0xFFFF0000, 0x12345678, 0x12340000, PF},
    {Opcode::ORL, L, BIN, 0x80000000, 0, 0x80000000, SF | PF},
    {Opcode::XORL, L, BIN, 0x12345678, 0x12345678, 0, ZF | PF},
    {Opcode::NEGL, L, Shape::Unary, 1, 0, 0xFFFFFFFF, CF | AF | SF | PF},
    {Opcode::NOTL, L, Shape::Unary, 0x0000FFFF, 0, 0xFFFF0000, 0, 0},
    {Opcode::CMPL, L, Shape::Compare, 0xFFFFFFFF, 1, 0, SF},
    {Opcode::CMPL, L, Shape::Compare, 0x00010000, 0x00010000, 0, ZF | PF},
    {Opcode::IDIVL, L, BIN, uint32_t(-100000), 7, uint32_t(-14285), 0, 0},
    {Opcode::IMODL, L, BIN, uint32_t(-100000), 7, uint32_t(-5), 0, 0},
    {Opcode::IMODL, L, BIN, 100000, uint32_t(-7), 5, 0, 0},
};

class CpuAlu : public CpuFixture {
protected:
    // Runs `emit` with the arithmetic flags first all clear, then all set, and returns the
    // stack contents after it (FLAGS on top, pushed by the test).
    void run_with_flags(uint16_t initial, const std::function<void(Assembler&)>& emit) {
        // One call makes one run with the given flags; the tests call it once per starting value.
        restart();
        auto a = code();
        // IF has to be set along with the chosen flags, because HLT with interrupts disabled is a
        // fault. POPF removes the pushed word, so the operation starts on an empty stack.
        a.push(uint16_t(flag::IF | initial)).popf();
        emit(a);
        // PUSHF comes directly after the operation so that nothing else can change the flags being
        // tested.
        a.pushf().hlt();
        run(a);
        // ASSERT_TRUE returns from the enclosing function, which therefore has to be void; callers
        // read the outcome from the stack.
        ASSERT_TRUE(cpu.halted());
    }
};

void push_value(Assembler& a, Width width, uint32_t value) {
    if (width == Width::Word)
        a.push(uint16_t(value));
    else
        a.pushl(value);
}

TEST_F(CpuAlu, ResultsAndFlags) {
    for (const auto& c : ALU_CASES) {
        // Starting from clear shows that the operation sets a flag, starting from set shows that
        // it clears one, and the two together show which flags it leaves alone.
        for (uint16_t initial : {uint16_t(0), ALL}) {
            SCOPED_TRACE(std::string(opcode_info(c.opcode).mnemonic) + " " + std::to_string(c.a) + ", " +
                         std::to_string(c.b) + (initial ? " (flags set)" : ""));
            run_with_flags(initial, [&](Assembler& a) {
                push_value(a, c.width, c.a);
                // The left operand goes first and b ends up on top, so SUB with 5 and 3 computes 5
                // - 3.
                if (c.shape == Shape::Binary || c.shape == Shape::Compare) push_value(a, c.width, c.b);
                // The shift count is a single word whatever the width of the shifted value.
                if (c.shape == Shape::Shift) a.push(uint16_t(c.b));
                a.instruction({c.opcode, 0});
            });
            const uint16_t flags = top(0);
            EXPECT_EQ(flags & c.mask, c.flags) << std::hex << flags;
            // Flags outside the mask must still hold their starting value. For IDIV, with mask 0,
            // this means every arithmetic flag is unchanged.
            EXPECT_EQ(flags & ALL & ~c.mask, initial & ~c.mask) << std::hex << flags;
            const uint16_t words = c.shape == Shape::Compare ? 0 : c.width == W ? 1 : 2;
            // The first 2 bytes are the pushed FLAGS. A long result adds two words, so SP is
            // STACK_TOP - 6; a compare leaves STACK_TOP - 2. Stopping here on a mismatch avoids
            // reading the wrong words as the result.
            ASSERT_EQ(sp(), STACK_TOP - 2 - 2 * words);
            if (c.shape == Shape::Compare) continue;
            // The result starts just above the FLAGS word, at SP + 2 for a long.
            const uint32_t result = c.width == W ? top(1) : memory.read32(DATA, uint16_t(sp() + 2));
            EXPECT_EQ(result, c.result) << std::hex << result;
        }
    }
}

TEST_F(CpuAlu, WordAndLongConversions) {
    struct Case {
        Opcode opcode;
        uint32_t operand;
        uint32_t result;
        bool overflow;
    };
    // LTOW keeps the low word in either case and reports overflow when the long is outside the
    // signed word range: 0x8000 is 32768 and does not fit, 0xFFFF8000 is -32768 and does.
    const Case cases[] = {
        {Opcode::CWDL, 0xFFFE, 0xFFFFFFFE, false}, {Opcode::CWDL, 0x7FFF, 0x00007FFF, false},
        {Opcode::LTOW, 0x00007FFF, 0x7FFF, false}, {Opcode::LTOW, 0x00008000, 0x8000, true},
        {Opcode::LTOW, 0xFFFF8000, 0x8000, false}, {Opcode::LTOW, 0x12345678, 0x5678, true},
    };
    for (const auto& c : cases) {
        for (uint16_t initial : {uint16_t(0), ALL}) {
            SCOPED_TRACE(std::string(opcode_info(c.opcode).mnemonic) + " " + std::to_string(c.operand));
            // Source and result widths are opposite: CWDL takes a word and leaves a long, LTOW the
            // reverse.
            const bool to_long = c.opcode == Opcode::CWDL;
            run_with_flags(initial, [&](Assembler& a) {
                push_value(a, to_long ? W : L, c.operand);
                a.instruction({c.opcode, 0});
            });
            const uint16_t flags = top(0);
            // CWDL leaves FLAGS alone; LTOW sets OF alone.
            const uint16_t expected_of = to_long ? (initial & OF) : (c.overflow ? OF : 0);
            EXPECT_EQ(flags & OF, expected_of);
            EXPECT_EQ(flags & ALL & ~OF, initial & ~OF);
            const uint32_t result = to_long ? memory.read32(DATA, uint16_t(sp() + 2)) : top(1);
            EXPECT_EQ(result, c.result);
        }
    }
}

// A trap pushes the address of the instruction after the faulting one, and the handler
// installed in the vector table runs.
TEST_F(CpuAlu, DivisionFaultsAndOverflowReachTheirVectors) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*emit)(Assembler&);
        uint8_t vector;
    };
    // -32768 / -1 would be 32768, which no signed word holds, so it traps like a zero divisor;
    // IMOD traps too, although the remainder would be 0. In the INTO rows DROP removes the result
    // before the trap and must leave OF as the operation set it.
    const Case cases[] = {
        {"idiv by zero", [](Assembler& a) { a.push(5).push(0).idiv(); }, 0},
        {"idiv -32768/-1", [](Assembler& a) { a.push(0x8000).push(0xFFFF).idiv(); }, 0},
        {"imod by zero", [](Assembler& a) { a.push(5).push(0).imod(); }, 0},
        {"imod -32768/-1", [](Assembler& a) { a.push(0x8000).push(0xFFFF).imod(); }, 0},
        {"idivl by zero", [](Assembler& a) { a.pushl(5).pushl(0).idivl(); }, 0},
        {"idivl min/-1", [](Assembler& a) { a.pushl(0x80000000).pushl(0xFFFFFFFF).idivl(); }, 0},
        {"imodl by zero", [](Assembler& a) { a.pushl(5).pushl(0).imodl(); }, 0},
        {"add then into", [](Assembler& a) { a.push(0x7FFF).push(1).add().drop().into(); }, 4},
        {"ltow then into", [](Assembler& a) { a.pushl(40000).ltow().drop().into(); }, 4},
    };
    install_recorder(0);
    install_recorder(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto a = code();
        c.emit(a);
        // The faulting instruction is the last one emitted, so this is the return address the
        // frame must hold.
        const uint16_t after = a.here();
        a.push(0xDEAD).hlt();  // not reached
        run(a);
        EXPECT_TRUE(stopped_in_recorder(c.vector));
        // Only the interrupt frame is on the stack: the operands were consumed.
        ASSERT_EQ(sp(), STACK_TOP - 8);
        const TrapFrame frame = trap_frame();
        EXPECT_EQ(frame.ip, after);
        EXPECT_EQ(frame.cs, CODE);
        // Entry clears IF for the handler, while the saved FLAGS still have it set.
        EXPECT_FALSE(frame.flags_in_handler & flag::IF);
        EXPECT_TRUE(frame.flags & flag::IF);
    }
}

// The interpreter runs an operation and the INTO after it together; they stay two
// instructions, for the count and for a budget that ends between them.
TEST_F(CpuAlu, AnOperationAndItsIntoStayTwoInstructions) {
    struct Case {
        const char* name;
        void (*emit)(Assembler&);  // two operand pushes and the operation
    };
    // LTOW takes a single operand; the extra push of 0 keeps that row at three instructions, which
    // the counts below rely on.
    const Case cases[] = {
        {"add", [](Assembler& a) { a.push(0x7FFF).push(1).add(); }},
        {"sub", [](Assembler& a) { a.push(0x8000).push(1).sub(); }},
        {"imul", [](Assembler& a) { a.push(300).push(200).imul(); }},
        {"addl", [](Assembler& a) { a.pushl(0x7FFFFFFF).pushl(1).addl(); }},
        {"ltow", [](Assembler& a) { a.push(0).pushl(40000).ltow(); }},
    };
    install_recorder(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = code();
        c.emit(a);
        const uint16_t into_at = a.here();
        a.into();
        const uint16_t after = a.here();
        a.hlt();

        restart();
        EXPECT_EQ(run(a), 3u + 1u + 3u) << "operands, operation, INTO, the recorder's three";
        EXPECT_TRUE(stopped_in_recorder(4));
        EXPECT_EQ(trap_frame().ip, after);

        restart();
        // Three instructions are the two pushes and the operation, so the run must stop between
        // the operation and its INTO.
        EXPECT_EQ(run(a, 3), 3u);
        EXPECT_EQ(regs().cs(), CODE);
        EXPECT_EQ(regs().ip, into_at) << "the budget ends before INTO";
        // Resuming executes INTO alone: it counts as one instruction and leaves IP on the
        // handler's first instruction, not yet run.
        EXPECT_EQ(cpu.run(1), 1u);
        EXPECT_EQ(regs().cs(), HANDLERS);
        EXPECT_EQ(regs().ip, recorder_offset(4));
    }
}

TEST_F(CpuAlu, IntoWithoutOverflowFallsThrough) {
    auto a = code();
    // 1 + 1 leaves OF clear, so INTO pushes no frame and the sum is still on top at HLT.
    a.push(1).push(1).add().into().hlt();
    run(a);
    EXPECT_EQ(regs().cs(), CODE);
    EXPECT_EQ(top(), 2);
}

// The conditions mean what the 8086 means after CMP a, b: unsigned for B/AE/BE/A, signed for
// L/GE/LE/G. Checked against C++ comparisons for SET and for every Jcc.
TEST_F(CpuAlu, ConditionsAfterCompare) {
    // The pairs around the sign boundary separate signed from unsigned conditions. For 0x8000 and
    // 0x7FFF the difference is 1, so S is false, yet A, L and O all hold: -32768 - 32767 does not
    // fit in a word.
    const std::pair<uint16_t, uint16_t> pairs[] = {
        {0, 0}, {1, 2}, {2, 1}, {0xFFFF, 1}, {1, 0xFFFF}, {0x8000, 0x7FFF}, {0x7FFF, 0x8000}, {0x8000, 0x8000},
    };
    for (const auto& [a, b] : pairs) {
        const int16_t sa = int16_t(a), sb = int16_t(b);
        // The position in this array is the condition number, so the order must follow the
        // encoding. The parity entries are inverted because PF means an even number of one bits in
        // the low byte, while __builtin_parity returns 1 for an odd number.
        const bool expected[CONDITION_COUNT] = {
            int(sa) - int(sb) != int16_t(a - b),  // O
            int(sa) - int(sb) == int16_t(a - b),  // NO
            a<b, a >= b, a == b, a != b, a <= b, a>
                b,
            int16_t(a - b) < 0,
            int16_t(a - b) >= 0,
            !__builtin_parity(uint8_t(a - b)),
            bool(__builtin_parity(uint8_t(a - b))),
            sa<sb, sa >= sb, sa <= sb, sa>
                sb,
        };
        for (int condition = 0; condition < CONDITION_COUNT; ++condition) {
            SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b) + ": " +
                         std::string(CONDITION_NAMES[condition]));
            restart();
            auto p = code();
            Label taken = p.new_label();
            p.push(a).push(b).cmp().set(Condition(condition));
            // The compare is repeated so that the jump does not depend on what SET does to FLAGS.
            p.push(a).push(b).cmp().jump_if(Condition(condition), taken);
            p.push(0).hlt();
            p.bind(taken).push(1).hlt();
            run(p);
            // SET leaves a word with all bits set for true. It was pushed first, so it lies below
            // the 0 or 1 that records which way the jump went.
            EXPECT_EQ(top(1), expected[condition] ? 0xFFFF : 0x0000) << "set";
            EXPECT_EQ(top(0), expected[condition] ? 1 : 0) << "jump";
        }
    }
}

TEST_F(CpuAlu, JumpsOnWords) {
    auto a = code();
    Label l1 = a.new_label(), l2 = a.new_label(), l3 = a.new_label(), end = a.new_label();
    // Each conditional jump consumes the word it tests. JFALSE on 0 and JTRUE on 5 jump, JTRUE on
    // 0 falls through to push 1, and JMP leads to push 2. Just 1 and 2 remain; a wrong path would
    // leave 0xBAD or a different stack depth.
    a.push(0).jfalse(l1).push(0xBAD);
    a.bind(l1).push(5).jtrue(l2).push(0xBAD);
    a.bind(l2).push(0).jtrue(end).push(1).jmp(l3).push(0xBAD);
    a.bind(l3).push(2);
    a.bind(end).hlt();
    run(a);
    EXPECT_EQ(sp(), STACK_TOP - 4);
    EXPECT_EQ(top(0), 2);
    EXPECT_EQ(top(1), 1);
}

TEST_F(CpuAlu, InvalidConditionNumberFaults) {
    auto a = code();
    // Emitted as raw bytes to get the first number past the valid conditions, which run from 0 to
    // CONDITION_COUNT - 1.
    a.byte(uint8_t(Opcode::SET)).byte(CONDITION_COUNT);
    a.load_into(memory);
    EXPECT_THROW(cpu.run(10), CpuFault);
    // After the fault IP still points at the SET instruction, not past its operand.
    EXPECT_EQ(regs().ip, ORIGIN);
}

}  // namespace
}  // namespace basrun::platform::testing
