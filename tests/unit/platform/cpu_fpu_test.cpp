// The floating-point stack: arithmetic, conversions and their rounding, comparisons, the
// control and status words, and exceptions (masked results, traps on vector 75h).

#include <cmath>
#include <limits>
#include <string>

#include "cpu_test_fixture.h"
#include "platform/cpu/alu.h"

namespace basrun::platform::testing {
namespace {

// Exercises the floating-point unit at two levels. The fixture tests assemble short programs, run
// them to HLT and then look at the register stack, the status word and what was stored in the data
// segment; the last two tests drive an Fpu object directly, without a CPU or code. Tables of cases
// hold the operands, the expected value and the exact exception flags. Those flags stay set until
// cleared, so each case starts from a reset unit, and programs that need a NaN without its flag
// clear it with FCLEX.
constexpr uint16_t RESULT = 0x0100;  // where programs store what they computed

class CpuFpu : public CpuFixture {
protected:
    // Runs one case from a clean start: the unit is reset as well as the CPU, since stack depth,
    // control word and exception flags would otherwise carry over into the next case. The emitter
    // must leave out the final HLT, which is added here. Data written to memory before the call is
    // still there when the program runs, and some tests rely on it.
    void run_fresh(const std::function<void(Assembler&)>& emit) {
        restart();
        cpu.fpu().reset();
        auto a = code();
        emit(a);
        a.hlt();
        run(a);
    }
    long double st0() { return cpu.fpu().st(0); }
    double result_double() { return memory.read_double(DATA, RESULT); }
};

// A control word with one exception unmasked.
uint16_t unmasking(uint16_t mask_bit) { return uint16_t(fpu_control::AFTER_RESET & ~mask_bit); }

TEST_F(CpuFpu, Arithmetic) {
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        long double expected;
        // Values left on the stack afterwards. It shows that an operation with two operands
        // replaces both by one result, where FXCH keeps both.
        int depth;
    };
    // The operands of FSUB and FDIV differ, so a swapped order shows: 7 then 2 must give 5 and
    // 3.5, not -5 and 2/7. The integer loads take their operands from the CPU stack, a word -3 and
    // a doubleword 100000, whose sum is 99997.
    const Case cases[] = {
        {"fadd", [](Assembler& a) { a.fldi(7).fldi(2).fadd(); }, 9, 1},
        {"fsub is st1-st0", [](Assembler& a) { a.fldi(7).fldi(2).fsub(); }, 5, 1},
        {"fmul", [](Assembler& a) { a.fldi(7).fldi(-2).fmul(); }, -14, 1},
        {"fdiv is st1/st0", [](Assembler& a) { a.fldi(7).fldi(2).fdiv(); }, 3.5L, 1},
        {"fdiv keeps extended precision", [](Assembler& a) { a.fld1().fldi(3).fdiv(); }, 1.0L / 3.0L, 1},
        {"fchs", [](Assembler& a) { a.fldi(2.5).fchs(); }, -2.5L, 1},
        {"fabs", [](Assembler& a) { a.fldi(-2.5).fabs(); }, 2.5L, 1},
        {"fsqrt", [](Assembler& a) { a.fldi(2.25).fsqrt(); }, 1.5L, 1},
        {"fxch", [](Assembler& a) { a.fldi(1).fldi(2).fxch(); }, 1, 2},
        {"fdup", [](Assembler& a) { a.fldi(4).fdup().fmul(); }, 16, 1},
        {"fdrop", [](Assembler& a) { a.fldi(4).fldi(5).fdrop(); }, 4, 1},
        {"fldz fld1", [](Assembler& a) { a.fldz().fld1().fsub(); }, -1, 1},
        {"integer loads", [](Assembler& a) { a.push(uint16_t(-3)).fildw_stk().pushl(100000).fildl_stk().fadd(); },
         99997, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_fresh(c.emit);
        EXPECT_EQ(cpu.fpu().depth(), c.depth);
        // The comparison is exact and in long double, so 1/3 fails here if the quotient was
        // rounded to a double on the way.
        EXPECT_EQ(st0(), c.expected);
        // The mask bits in the control word and the exception flags in the status word share
        // positions, which lets ALL_MASKS select the flags. Even the inexact 1/3 must leave none
        // set.
        EXPECT_EQ(cpu.fpu().status_word() & fpu_control::ALL_MASKS, 0) << "no exception";
    }
}

// Stores round to the nearest SINGLE or DOUBLE, ties to even.
TEST_F(CpuFpu, SingleAndDoubleStoresRound) {
    const long double third = 1.0L / 3.0L;
    struct Case {
        long double value;
        float single;
        double dbl;
    };
    // The ties are exact halves. 1 + 2^-24 lies midway between 1 and 1 + 2^-23 and goes down to 1,
    // while 1 + 3 * 2^-24 lies midway between 1 + 2^-23 and 1 + 2^-22 and goes up, to the even
    // neighbour each time. Both are exact as a double, so only the SINGLE changes.
    const Case cases[] = {
        {third, 0.333333343f, 0.33333333333333331},
        {1.0L + std::ldexp(1.0L, -24), 1.0f, double(1.0L + std::ldexp(1.0L, -24))},  // tie: to even
        {1.0L + 3 * std::ldexp(1.0L, -24), 1.0f + std::ldexp(1.0f, -22), 1.0 + 3 * std::ldexp(1.0, -24)},
        {1.0L + std::ldexp(1.0L, -53), 1.0f, 1.0},  // double tie
        {-1e-3L, -1e-3f, -1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(double(c.value)));
        // The value goes through memory in extended form because FLDI carries a double: 1 + 2^-53
        // would be rounded before the store under test saw it.
        memory.write_extended(DATA, 0x200, c.value);
        // Both stores pop, hence the FDUP. The SINGLE is stored first, so the DOUBLE also shows
        // that rounding the copy left the value below it alone.
        run_fresh([](Assembler& a) { a.fldt_abs(0x200).fdup().fsts_abs(RESULT).fstd_abs(RESULT + 8); });
        EXPECT_EQ(memory.read_single(DATA, RESULT), c.single);
        EXPECT_EQ(memory.read_double(DATA, RESULT + 8), c.dbl);
        EXPECT_EQ(cpu.fpu().depth(), 0);
    }
}

// Integer stores round by the control word: ties to even by default; out of range values
// store the integer indefinite when invalid operation is masked.
TEST_F(CpuFpu, IntegerStoresRoundByControlWord) {
    struct Case {
        double value;
        RoundingMode mode;
        uint16_t word;
        uint32_t dword;
        double rounded;  // FRND
        bool invalid;    // a store was out of range
    };
    constexpr auto N = RoundingMode::Nearest, D = RoundingMode::Down, U = RoundingMode::Up,
                   Z = RoundingMode::TowardZero;
    // 8000h is both the valid word -32768 and the integer indefinite, so for -32768.4 and -32768.6
    // the word is the same and only the invalid flag tells them apart. The range is judged after
    // rounding: -32768.4 becomes -32768 and fits, 32767.5 becomes 32768 and does not, though the
    // doubleword store still takes it.
    const Case cases[] = {
        {0.5, N, 0, 0, 0, false},
        {1.5, N, 2, 2, 2, false},
        {2.5, N, 2, 2, 2, false},
        {-0.5, N, 0, 0, -0.0, false},
        {-1.5, N, uint16_t(-2), uint32_t(-2), -2, false},
        {-2.5, N, uint16_t(-2), uint32_t(-2), -2, false},
        {2.4999, N, 2, 2, 2, false},
        {-32768.4, N, 0x8000, uint32_t(-32768), -32768, false},
        {32767.5, N, 0x8000, 32768, 32768, true},  // rounds to 32768: no INTEGER
        {-32768.6, N, 0x8000, uint32_t(-32769), -32769, true},
        {2147483647.5, N, 0x8000, 0x80000000, 2147483648.0, true},
        {1.5, D, 1, 1, 1, false},
        {-1.5, D, uint16_t(-2), uint32_t(-2), -2, false},
        {1.2, U, 2, 2, 2, false},
        {-1.7, U, uint16_t(-1), uint32_t(-1), -1, false},
        {-1.7, Z, uint16_t(-1), uint32_t(-1), -1, false},
        {1.7, Z, 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " mode " + std::to_string(int(c.mode)));
        // The mode is ORed in, which works only because the rounding field is zero in the reset
        // value.
        const auto control = uint16_t(fpu_control::AFTER_RESET | (int(c.mode) << fpu_control::ROUNDING_SHIFT));
        // The control word has to be loaded before the stores. The word goes to RESULT, the
        // doubleword right behind it at RESULT + 2 and the double at RESULT + 8, so no store
        // overlaps another.
        run_fresh([&](Assembler& a) {
            a.push(control).fldcw();
            a.fldi(c.value).fdup().fistw_abs(RESULT).fistl_abs(RESULT + 2);
            a.fldi(c.value).frnd().fstd_abs(RESULT + 8);
        });
        EXPECT_EQ(word_at(RESULT), c.word);
        EXPECT_EQ(memory.read32(DATA, RESULT + 2), c.dword);
        const double rounded = memory.read_double(DATA, RESULT + 8);
        EXPECT_EQ(rounded, c.rounded);
        // -0.0 and 0.0 compare equal, so the sign is checked on its own: FRND of -0.5 must give
        // -0.0.
        EXPECT_EQ(std::signbit(rounded), std::signbit(c.rounded));
        // One flag covers both stores, since it stays set once raised: for 32767.5 the word store
        // raises it and the doubleword store that follows does not clear it.
        EXPECT_EQ(bool(cpu.fpu().status_word() & fpu_status::IE), c.invalid);
        EXPECT_EQ(cpu.fpu().depth(), 0);
    }
}

TEST_F(CpuFpu, MaskedExceptionsGiveDefaultResults) {
    const long double inf = std::numeric_limits<long double>::infinity();
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        uint16_t flags;   // status flags expected
        long double st0;  // NaN: any NaN
    };
    // The flags add up over a program: "inf-inf" first makes its infinity by 1/0, so ZE is
    // expected beside IE. The NaN cases use FCLEX to drop the IE of the 0/0 that made the NaN.
    // Where a store is tested, the closing FLD1 gives ST0 a known value, as the store has popped
    // its operand.
    const Case cases[] = {
        {"0/0", [](Assembler& a) { a.fldz().fldz().fdiv(); }, fpu_status::IE, NAN},
        {"inf-inf", [](Assembler& a) { a.fld1().fldz().fdiv().fdup().fsub(); }, fpu_status::ZE | fpu_status::IE, NAN},
        {"1/0", [](Assembler& a) { a.fld1().fldz().fdiv(); }, fpu_status::ZE, inf},
        {"-1/0", [](Assembler& a) { a.fldi(-1).fldz().fdiv(); }, fpu_status::ZE, -inf},
        {"sqrt(-1)", [](Assembler& a) { a.fldi(-1).fsqrt(); }, fpu_status::IE, NAN},
        {"nan propagates quietly", [](Assembler& a) { a.fldz().fldz().fdiv().fclex().fld1().fadd(); }, 0, NAN},
        {"single overflow", [](Assembler& a) { a.fldi(1e39).fsts_abs(RESULT).fld1(); }, fpu_status::OE, 1},
        {"double overflow", [](Assembler& a) { a.fldi(1e300).fdup().fmul().fstd_abs(RESULT).fld1(); }, fpu_status::OE,
         1},
        {"integer nan", [](Assembler& a) { a.fldz().fldz().fdiv().fclex().fistw_abs(RESULT).fld1(); }, fpu_status::IE,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_fresh(c.emit);
        // 7Fh covers the six exception flags and the stack fault bit. The match is exact, so an
        // overflowing store must report OE and no other flag beside it.
        EXPECT_EQ(cpu.fpu().status_word() & 0x7F, c.flags);
        EXPECT_FALSE(cpu.fpu().status_word() & fpu_status::ES) << "masked: no error summary";
        // A NaN is unequal to itself, so EXPECT_EQ could not match it and the table's NAN only
        // selects this check.
        if (std::isnan(c.st0)) {
            EXPECT_TRUE(std::isnan(st0()));
        } else {
            EXPECT_EQ(st0(), c.st0);
        }
    }
    // The table looked at flags only; this checks what was stored. 1e39 exceeds the largest
    // SINGLE, about 3.4e38, and 1e300 squared fits the extended format but no DOUBLE, so both
    // stores must write infinity.
    run_fresh([](Assembler& a) { a.fldi(1e39).fsts_abs(RESULT).fldi(1e300).fdup().fmul().fstd_abs(RESULT + 4); });
    EXPECT_EQ(memory.read_single(DATA, RESULT), std::numeric_limits<float>::infinity());
    EXPECT_EQ(memory.read_double(DATA, RESULT + 4), std::numeric_limits<double>::infinity());
    // A NaN has no integer value, so the doubleword receives the integer indefinite, 80000000h.
    run_fresh([](Assembler& a) { a.fldz().fldz().fdiv().fistl_abs(RESULT); });
    EXPECT_EQ(memory.read32(DATA, RESULT), 0x80000000u);
}

TEST_F(CpuFpu, StackFaults) {
    // Nine pushes onto eight registers.
    run_fresh([](Assembler& a) {
        // The values are 0 to 8. The push of 8 finds no free register, so ST0 holds the indefinite
        // in its place and ST1 still holds 7, the last value that went in properly.
        for (int i = 0; i < 9; ++i) a.fldi(i);
    });
    EXPECT_EQ(cpu.fpu().depth(), 8);
    EXPECT_TRUE(std::isnan(st0())) << "the indefinite replaces the value";
    EXPECT_EQ(cpu.fpu().st(1), 7);
    uint16_t sw = cpu.fpu().status_word();
    EXPECT_TRUE(sw & fpu_status::IE);
    EXPECT_TRUE(sw & fpu_status::SF);
    EXPECT_TRUE(sw & fpu_status::C1) << "C1 set: overflow";

    // FADD needs two operands and finds one. With the exception masked it still completes: a NaN
    // is left as the only value, and C1 tells this fault from the overflow above, as IE and SF are
    // set in both.
    run_fresh([](Assembler& a) { a.fld1().fadd(); });
    EXPECT_EQ(cpu.fpu().depth(), 1);
    EXPECT_TRUE(std::isnan(st0()));
    sw = cpu.fpu().status_word();
    EXPECT_TRUE(sw & fpu_status::IE);
    EXPECT_TRUE(sw & fpu_status::SF);
    EXPECT_FALSE(sw & fpu_status::C1) << "C1 clear: underflow";
}

// FCOM compares ST1 with ST0 and reports it as an unsigned comparison would.
TEST_F(CpuFpu, CompareSetsFlags) {
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        uint16_t flags;
        bool invalid;
    };
    const uint16_t UNORDERED = flag::ZF | flag::PF | flag::CF;
    // The flags describe ST1 against ST0, the value pushed first against the one pushed last, so 1
    // then 2 is "below" and sets CF. In the NaN case FCLEX removes the flag of the 0/0, so the IE
    // expected afterwards can come only from the comparison.
    const Case cases[] = {
        {"1 < 2", [](Assembler& a) { a.fldi(1).fldi(2).fcom(); }, flag::CF, false},
        {"2 > 1", [](Assembler& a) { a.fldi(2).fldi(1).fcom(); }, 0, false},
        {"2 = 2", [](Assembler& a) { a.fldi(2).fldi(2).fcom(); }, flag::ZF, false},
        {"-0 = 0", [](Assembler& a) { a.fldi(-0.0).fldz().fcom(); }, flag::ZF, false},
        {"nan", [](Assembler& a) { a.fldz().fldz().fdiv().fclex().fld1().fcom(); }, UNORDERED, true},
        {"ftst -1", [](Assembler& a) { a.fldi(-1).ftst(); }, flag::CF, false},
        {"ftst 0", [](Assembler& a) { a.fldz().ftst(); }, flag::ZF, false},
        {"ftst 3", [](Assembler& a) { a.fldi(3).ftst(); }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_fresh([&](Assembler& a) {
            // Starting with the arithmetic flags set proves that the comparison clears those it
            // does not report: "2 > 1" expects none of them left.
            a.push(uint16_t(flag::IF | alu::ARITHMETIC_FLAGS)).popf();  // all set beforehand
            c.emit(a);
            a.pushf();
        });
        EXPECT_EQ(top() & alu::ARITHMETIC_FLAGS, c.flags);
        // FCOM pops both operands and FTST its single one, so each case must end with an empty
        // stack.
        EXPECT_EQ(cpu.fpu().depth(), 0);
        EXPECT_EQ(bool(cpu.fpu().status_word() & fpu_status::IE), c.invalid);
    }
}

// Unmasked exceptions reach the handler on vector 75h after the instruction, which sees the
// status word, and the CPU tells which exception it was.
TEST_F(CpuFpu, UnmaskedExceptionsTrapOnVector75) {
    struct Case {
        const char* name;
        uint16_t mask_bit;
        void (*emit)(Assembler&);  // the last instruction emitted is the faulting one
        // Finer than the status word: 0/0 and the square root of a negative both set just IE, and
        // only this value separates them.
        FpuException exception;
        uint16_t status;
    };
    // Each case unmasks a single exception. In the last one 1/0 is still masked and merely leaves
    // ZE behind; the trap comes from the 0/0 after it, so both flags are set but the reported
    // exception is the invalid operation.
    const Case cases[] =
        {
            {"0/0", fpu_control::IM, [](Assembler& a) { a.fldz().fldz().fdiv(); }, FpuException::InvalidOperation,
             fpu_status::IE},
            {"1/0", fpu_control::ZM, [](Assembler& a) { a.fld1().fldz().fdiv(); }, FpuException::ZeroDivide,
             fpu_status::ZE},
            {"extended overflow", fpu_control::OM, [](Assembler& a) { a.fldt_abs(0x200).fdup().fadd(); },
             FpuException::Overflow, fpu_status::OE},
            {"double store overflow", fpu_control::OM,
             [](Assembler& a) { a.fldi(1e300).fdup().fmul().fstd_abs(RESULT); }, FpuException::Overflow,
             fpu_status::OE},
            {"sqrt(-1)", fpu_control::IM, [](Assembler& a) { a.fldi(-4).fsqrt(); }, FpuException::NegativeSquareRoot,
             fpu_status::IE},
            {"integer out of range", fpu_control::IM, [](Assembler& a) { a.fldi(40000).fistw_abs(RESULT); },
             FpuException::InvalidOperation, fpu_status::IE},
            {"compare with nan", fpu_control::IM,
             [](Assembler& a) { a.fldi(std::numeric_limits<double>::quiet_NaN()).fld1().fcom(); },
             FpuException::InvalidOperation, fpu_status::IE},
            {"stack overflow", fpu_control::IM,
             [](Assembler& a) {
        // The first eight loads fill the registers and the ninth faults. It has to be the last
        // one, because the test expects the trap's return address right behind the emitted code.
        for (int i = 0; i < 9; ++i) a.fld1();
             },
             FpuException::StackOverflow, fpu_status::IE | fpu_status::SF},
            {"stack underflow", fpu_control::IM, [](Assembler& a) { a.fld1().fmul(); }, FpuException::StackUnderflow,
             fpu_status::IE | fpu_status::SF},
            {"zero divide masked, invalid not", fpu_control::IM,
             [](Assembler& a) { a.fld1().fldz().fdiv().fldz().fldz().fdiv(); }, FpuException::InvalidOperation,
             fpu_status::IE | fpu_status::ZE},
    };
    // The handler and the operand at 0200h are set up once, before the loop; restart() leaves
    // memory alone, so they serve all the cases.
    install_recorder(FPU_EXCEPTION_VECTOR);
    memory.write_extended(DATA, 0x200, std::numeric_limits<long double>::max());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        cpu.fpu().reset();
        auto a = code();
        a.push(unmasking(c.mask_bit)).fldcw();
        c.emit(a);
        // The address just behind the faulting instruction, which the trap frame must hold: the
        // trap is taken once the instruction is complete and does not point back at it.
        const uint16_t next = a.here();
        a.fstsw().hlt();  // not reached
        run(a);
        ASSERT_TRUE(stopped_in_recorder(FPU_EXCEPTION_VECTOR));
        EXPECT_EQ(trap_frame().ip, next);
        EXPECT_EQ(trap_frame().cs, CODE);
        EXPECT_EQ(cpu.fpu().last_trap(), c.exception);
        const uint16_t sw = cpu.fpu().status_word();
        // 7Fh leaves out ES, B and the TOP field. ES and B are checked separately, since they are
        // set by an unmasked exception and not by a masked one.
        EXPECT_EQ(sw & 0x7F, c.status);
        EXPECT_TRUE(sw & fpu_status::ES);
        EXPECT_TRUE(sw & fpu_status::B);
    }
}

TEST_F(CpuFpu, ControlAndStatusWords) {
    run_fresh([](Assembler& a) {
        // FLDCW takes its word from the CPU stack, while FSTCW and FSTSW push theirs there. The
        // program leaves six words, the first store deepest at top(5) and the last at top(0).
        // FINIT also masks the exceptions again, so the later 0/0 does not trap.
        a.push(0x0C3F).fldcw().fstcw().finit().fstcw();
        a.fld1().fstsw().fld1().fstsw();
        a.fldz().fldz().fdiv().fstsw().fclex().fstsw();
    });
    EXPECT_EQ(top(5), 0x0C3F);
    EXPECT_EQ(top(4), fpu_control::AFTER_RESET);
    EXPECT_EQ(top(3), 7 << fpu_status::TOP_SHIFT);
    EXPECT_EQ(top(2), 6 << fpu_status::TOP_SHIFT);
    // Two ones and the quotient make three values, so TOP is 8 - 3 = 5. FCLEX then removes IE and
    // leaves TOP as it was.
    EXPECT_EQ(top(1), (5 << fpu_status::TOP_SHIFT) | fpu_status::IE);
    EXPECT_EQ(top(0), 5 << fpu_status::TOP_SHIFT);
}

// The stack as the registers see it: TOP in the status word, which ST(i) are empty, and that
// every kind of value comes back from any depth as it went in, across the stack faults too.
TEST(FpuStack, TopEmptyRegistersAndValuesThroughTheFaults) {
    const long double DENORMAL = std::numeric_limits<long double>::denorm_min();
    const long double INF = std::numeric_limits<long double>::infinity();
    // One value of each awkward kind: inexact, denormal, infinite, negative zero, largest finite,
    // and both signs. There are exactly eight, one per register, and they are distinct, so a wrong
    // order shows.
    const long double values[] = {1.0L / 3,  DENORMAL, -INF, -0.0L, std::numeric_limits<long double>::max(),
                                  -DENORMAL, INF,      7};
    auto top_of = [](const Fpu& fpu) { return (fpu.status_word() & fpu_status::TOP_MASK) >> fpu_status::TOP_SHIFT; };
    // Equality alone would accept 0.0 for -0.0, so the sign must match too. A NaN never matches,
    // and is tested with isnan instead.
    auto same = [](long double a, long double b) { return std::signbit(a) == std::signbit(b) && a == b; };

    Fpu fpu;
    for (int i = 0; i < FPU_REGISTER_COUNT; ++i) {
        fpu.push(values[i]);
        // TOP counts down from 0 and wraps: the first push gives 7 and the eighth gives 0 again,
        // the same TOP as an empty stack. Only the depth tells the two apart.
        EXPECT_EQ(top_of(fpu), (8 - (i + 1)) & 7);
        EXPECT_EQ(fpu.depth(), i + 1);
    }
    for (int i = 0; i < FPU_REGISTER_COUNT; ++i) EXPECT_TRUE(same(fpu.st(i), values[7 - i])) << "ST" << i;
    EXPECT_EQ(fpu.status_word() & fpu_status::IE, 0);

    // A ninth push: TOP moves on, the indefinite is ST0, the others keep their order below it
    // and what was ST7 is gone.
    fpu.push(99);
    // The full stack had TOP at 0, so moving on wraps it to 7, the register that held values[0].
    // This is why the oldest value is the one lost.
    EXPECT_EQ(top_of(fpu), 7);
    EXPECT_EQ(fpu.depth(), 8);
    EXPECT_TRUE(std::isnan(fpu.st(0)) && std::signbit(fpu.st(0)));
    // ST1 is now values[7] and ST7 is values[1], one place deeper than before the fault.
    for (int i = 1; i < FPU_REGISTER_COUNT; ++i) EXPECT_TRUE(same(fpu.st(i), values[8 - i])) << "ST" << i;
    for (int i = 0; i < FPU_REGISTER_COUNT; ++i) EXPECT_FALSE(fpu.is_empty(i));
    fpu.pop();
    // The pop above removed the indefinite. These seven return values[7] down to values[1] and
    // empty the stack.
    for (int i = 1; i < FPU_REGISTER_COUNT; ++i) EXPECT_TRUE(same(fpu.pop(), values[8 - i]));
    EXPECT_EQ(top_of(fpu), 7) << "eight pushes and eight pops after the fault";
    EXPECT_EQ(fpu.depth(), 0);

    // A pop of the empty stack still moves TOP; the next push fills ST0 only.
    fpu.clear_exceptions();
    // The flags were cleared first, so IE and SF here belong to this pop and not to the ninth
    // push. C1 must be clear, as it marks an overflow. TOP goes from 7 to 0.
    EXPECT_TRUE(std::isnan(fpu.pop()));
    EXPECT_EQ(fpu.status_word() & (fpu_status::IE | fpu_status::SF | fpu_status::C1), fpu_status::IE | fpu_status::SF);
    EXPECT_EQ(top_of(fpu), 0);
    fpu.push(DENORMAL);
    EXPECT_EQ(top_of(fpu), 7);
    EXPECT_TRUE(same(fpu.st(0), DENORMAL));
    EXPECT_FALSE(fpu.is_empty(0));
    // ST1 is register 0, which the failed pop passed over. Moving TOP across it must not mark it
    // as filled.
    EXPECT_TRUE(fpu.is_empty(1));
    EXPECT_TRUE(std::isnan(fpu.st(1))) << "an empty register reads as the indefinite";

    fpu.reset();
    EXPECT_EQ(top_of(fpu), 0);
    EXPECT_EQ(fpu.depth(), 0);
    EXPECT_TRUE(fpu.is_empty(0));
}

// Which exception each operation raises is decided by its operands and result, only a result
// that is not a finite number having any: the edges of that rule.
TEST(FpuExceptions, RaisedByTheOperandsAndTheResult) {
    constexpr long double INF = std::numeric_limits<long double>::infinity();
    const long double NaN = std::numeric_limits<long double>::quiet_NaN();
    const long double MAX = std::numeric_limits<long double>::max();
    enum class Op { Add, Subtract, Multiply, Divide, SquareRoot, ToDouble, ToSingle };
    struct Case {
        const char* name;
        Op op;
        // The operations with one operand ignore b, which is 0 in their rows.
        long double a, b;
        uint16_t status;  // the exception flags afterwards
    };
    // Exceptions depend on the operands as well as the result. MAX * 2 and INF + 1 both give
    // infinity, but only the first, with finite operands, is an overflow. Likewise 1/0 is a zero
    // divide while INF/0 raises nothing, and the root of -0.0 is allowed although its sign bit is
    // set.
    const Case cases[] = {
        {"finite sum", Op::Add, 1, 2, 0},
        {"infinity plus a number", Op::Add, INF, 1, 0},
        {"infinity minus infinity", Op::Subtract, INF, INF, fpu_status::IE},
        {"a NaN operand stays quiet", Op::Multiply, NaN, 2, 0},
        {"product too large", Op::Multiply, MAX, 2, fpu_status::OE},
        {"zero times infinity", Op::Multiply, 0, INF, fpu_status::IE},
        {"sum too large", Op::Add, MAX, MAX, fpu_status::OE},
        {"one over zero", Op::Divide, 1, 0, fpu_status::ZE},
        {"zero over zero", Op::Divide, 0, 0, fpu_status::IE},
        {"infinity over zero", Op::Divide, INF, 0, 0},
        {"quotient too large", Op::Divide, MAX, 0.5L, fpu_status::OE},
        {"root of a negative", Op::SquareRoot, -1, 0, fpu_status::IE},
        {"root of minus zero", Op::SquareRoot, -0.0L, 0, 0},
        {"too large for a DOUBLE", Op::ToDouble, MAX, 0, fpu_status::OE},
        {"an infinity to a SINGLE", Op::ToSingle, -INF, 0, 0},
        {"too large for a SINGLE", Op::ToSingle, 1e39L, 0, fpu_status::OE},
    };
    for (const auto& c : cases) {
        // A new unit for each case, because flags from an earlier operation would stay set. The
        // results are dropped; only the status word is examined.
        Fpu fpu;
        switch (c.op) {
            case Op::Add: fpu.add(c.a, c.b); break;
            case Op::Subtract: fpu.subtract(c.a, c.b); break;
            case Op::Multiply: fpu.multiply(c.a, c.b); break;
            case Op::Divide: fpu.divide(c.a, c.b); break;
            case Op::SquareRoot: fpu.square_root(c.a); break;
            case Op::ToDouble: fpu.to_double(c.a); break;
            case Op::ToSingle: fpu.to_single(c.a); break;
        }
        EXPECT_EQ(fpu.status_word() & 0x3F, c.status) << c.name;
    }
    Fpu fpu;
    // A control word of 0 unmasks every exception. With no CPU here to deliver the trap, it stays
    // pending in the unit, where the test can see it and the exception it stands for.
    fpu.set_control_word(0);
    fpu.square_root(-4);
    EXPECT_TRUE(fpu.trap_pending());
    EXPECT_EQ(fpu.last_trap(), FpuException::NegativeSquareRoot);
}

}  // namespace
}  // namespace basrun::platform::testing
