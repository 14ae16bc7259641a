/*
 * Runs small generated programs that put operands on the CPU or FP stack, call one numeric routine
 * by its number and store what it leaves at a fixed place in the data segment. The tests then read
 * that place back from the machine's memory and look at the printed output, where a runtime error
 * shows as its message. A row that expects a value also expects no output in most tests, and a row
 * that expects an error ignores the stored value. The tables lean on rounding ties, range ends and
 * signs, where a routine most easily goes wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/cpu/assembler.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Assembler;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

// An offset in the program's data segment. The widest use is the swap test, which fills the 16
// bytes from here on.
constexpr uint16_t RESULT = 0x0E00;

// A word result fills only the low half of `result`, so tests of word routines must mask or narrow
// it before comparing.
struct Outcome {
    std::string output;
    uint32_t result = 0;
};

// Runs `code`, which leaves a word or a long at RESULT, then ends.
Outcome run(std::function<void(ModuleCode&)> code) {
    auto program = run_main([&](ModuleCode& m) {
        code(m);
        m.call(routine::END);
    });
    Outcome o;
    o.output = program->output;
    // The memory is read whether or not the program ended in an error, so `result` means something
    // only when the routine returned and the code stored its value.
    o.result = program->session->machine().memory().read32(program->session->runtime()->state().segment(), RESULT);
    return o;
}

// The register travels over the CPU stack: it is pushed, and the store takes the word from there.
void store_ax(ModuleCode& m) { m.a().pushr(Reg::AX).st16_abs(RESULT); }
// DX goes first because the stack grows downward: AX then lies at the lower address, which makes
// the pair a little-endian long with DX as its high word.
void store_dx_ax(ModuleCode& m) { m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT); }

// A tie goes to the even neighbour, so 0.5 gives 0 but 1.5 gives 2, and the range is checked after
// rounding. That is why -32768.5 is accepted: it rounds to the even -32768, which still fits.
TEST(Conversions, CintRoundsToEvenAndChecksItsRange) {
    struct Case {
        double value;
        int16_t expected;
    };
    const Case cases[] = {{0.5, 0},           {1.5, 2},         {2.5, 2},           {3.5, 4},
                          {-2.5, -2},         {-0.5, 0},        {-1.5, -2},         {-3.5, -4},
                          {-32768.4, -32768}, {32767.4, 32767}, {-32768.5, -32768}, {32766.5, 32766}};
    for (const auto& c : cases) {
        const auto o = run([&](ModuleCode& m) {
            m.a().fldi(c.value);
            m.call(routine::CINT);
            store_ax(m);
        });
        EXPECT_EQ(o.output, "") << c.value;
        EXPECT_EQ(int16_t(o.result), c.expected) << c.value;
    }
    // 32767.5 goes to the even 32768, out of range.
    for (double refused : {32767.6, 32767.5, -32769.5, -32768.6}) {
        const auto overflow = run([&](ModuleCode& m) {
            m.a().fldi(refused);
            m.call(routine::CINT);
        });
        EXPECT_NE(overflow.output.find("Overflow"), std::string::npos) << refused << overflow.output;
    }
}

TEST(Conversions, ClngAndTheWordConversion) {
    const auto big = run([](ModuleCode& m) {
        m.a().fldi(-2147483648.4);
        m.call(routine::CLNG);
        store_dx_ax(m);
    });
    EXPECT_EQ(int32_t(big.result), INT32_MIN);
    // 40000 is above the INTEGER maximum of 32767 but is accepted as an unsigned word, 9C40h. The
    // upper half of the result was never stored, hence the mask.
    const auto word = run([](ModuleCode& m) {
        m.a().fldi(40000);
        m.call(routine::WORD_CONVERSION);
        store_ax(m);
    });
    EXPECT_EQ(word.result & 0xFFFF, 0x9C40u);
    for (double refused : {65536.0, -32769.0, 3e9}) {
        const auto o = run([&](ModuleCode& m) {
            m.a().fldi(refused);
            m.call(routine::WORD_CONVERSION);
        });
        EXPECT_NE(o.output.find("Overflow"), std::string::npos) << refused;
    }
}

// The word conversion takes -32768..-1 as their two's complement and 0..65535 as they are,
// after rounding; CLNG's range ends just below 2^31.
TEST(Conversions, WordAndLongRangeEnds) {
    struct Case {
        uint16_t routine;
        double value;
        std::optional<uint32_t> expected;  // nothing: Overflow
    };
    // The ties at the ends decide differently by parity. For CLNG, 2147483647.5 rounds to the even
    // 2147483648 and overflows, while -2147483648.5 rounds to the even -2147483648 and fits. For
    // words, -0.6 rounds to -1 and so gives FFFFh, and 65534.5 stays at the even FFFEh.
    const Case cases[] = {
        {routine::WORD_CONVERSION, -32768, 0x8000},  {routine::WORD_CONVERSION, -32768.4, 0x8000},
        {routine::WORD_CONVERSION, -32768.6, {}},    {routine::WORD_CONVERSION, -1, 0xFFFF},
        {routine::WORD_CONVERSION, -0.6, 0xFFFF},    {routine::WORD_CONVERSION, -16384, 0xC000},
        {routine::WORD_CONVERSION, 65535, 0xFFFF},   {routine::WORD_CONVERSION, 65535.4, 0xFFFF},
        {routine::WORD_CONVERSION, 65535.6, {}},     {routine::WORD_CONVERSION, 32768, 0x8000},
        {routine::CLNG, 2147483648.0, {}},           {routine::CLNG, 2147483647.5, {}},
        {routine::CLNG, 2147483647.4, 0x7FFFFFFF},   {routine::CLNG, -2147483648.5, 0x80000000},
        {routine::CLNG, -2147483649.0, {}},          {routine::CLNG, 0.5, 0},
        {routine::CLNG, -1.5, 0xFFFFFFFE},           {routine::CLNG, 2147483646.5, 0x7FFFFFFE},
        {routine::WORD_CONVERSION, 32767.5, 0x8000}, {routine::WORD_CONVERSION, -32768.5, 0x8000},
        {routine::WORD_CONVERSION, 65534.5, 0xFFFE},
    };
    for (const auto& c : cases) {
        const auto o = run([&](ModuleCode& m) {
            m.a().fldi(c.value);
            m.call(c.routine);
            store_dx_ax(m);
        });
        // Both registers are stored for either routine, but the word conversion's result is AX
        // alone, so whatever DX held is masked away.
        const uint32_t mask = c.routine == routine::WORD_CONVERSION ? 0xFFFF : 0xFFFFFFFF;
        if (c.expected) {
            EXPECT_EQ(o.output, "") << c.routine << " " << c.value;
            EXPECT_EQ(o.result & mask, *c.expected) << c.routine << " " << c.value;
        } else {
            EXPECT_NE(o.output.find("Overflow"), std::string::npos) << c.routine << " " << c.value << ": " << o.output;
        }
    }
}

// INT, FIX and SGN work in place on the floating-point stack; both numbers of each pair agree.
TEST(Conversions, IntFixAndSgnInPlace) {
    struct Case {
        uint16_t routine;
        double value;
        double expected;
    };
    // INT goes down and FIX goes toward zero, so -2.5 gives -3 from one and -2 from the other. FIX
    // of -0.5 is a zero that keeps its minus sign, and SGN returns a zero with the sign it came
    // with.
    const Case cases[] = {{routine::INT, -2.5, -3},          {routine::INT_DOUBLE, -0.5, -1},
                          {routine::FIX, -2.5, -2},          {routine::FIX_DOUBLE, -0.5, -0.0},
                          {routine::SGN, -7.25, -1},         {routine::SGN_DOUBLE, 0.0, 0.0},
                          {routine::SGN, 1e-30, 1},          {routine::SGN, -0.0, -0.0},
                          {routine::SGN_DOUBLE, -0.0, -0.0}, {routine::SGN_DOUBLE, -1e-300, -1}};
    for (const auto& c : cases) {
        auto program = run_main([&](ModuleCode& m) {
            m.a().fldi(c.value);
            m.call(c.routine);
            m.a().fstd_abs(RESULT);
            m.call(routine::END);
        });
        const double result =
            program->session->machine().memory().read_double(program->session->runtime()->state().segment(), RESULT);
        EXPECT_EQ(result, c.expected) << c.routine << " " << c.value;
        // -0.0 and 0.0 compare equal, so the line above cannot tell them apart; the sign bit has
        // to be checked on its own.
        EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.routine << " " << c.value;
    }
}

TEST(Conversions, IntegersOntoTheFloatingPointStack) {
    // The first conversion's result must stay on the FP stack while the second runs, since the
    // addition needs both. Taking the word FFF4h as unsigned would give 65524 + 100000 = 165524
    // instead of 99988.
    const auto o = run([](ModuleCode& m) {
        m.a().push(uint16_t(-12));
        m.call(routine::INTEGER_TO_FLOAT);
        m.a().pushl(100000);
        m.call(routine::LONG_TO_FLOAT);
        m.a().fadd().fistl_abs(RESULT);
    });
    EXPECT_EQ(int32_t(o.result), 99988);
}

TEST(LongArithmetic, DivideTruncatesAndTheRemainderTakesTheDividendsSign) {
    struct Case {
        uint16_t routine;
        int32_t a, b, expected;
    };
    // Quotient and remainder must fit together: -7 / 2 is -3 and leaves -1, since -3 * 2 - 1 = -7.
    // 100000 * 100000 is 10000000000, and taking away 2 * 2^32 leaves 1410065408.
    const Case cases[] = {
        {routine::LONG_DIVIDE, -7, 2, -3},
        {routine::LONG_REMAINDER, -7, 2, -1},
        {routine::LONG_REMAINDER, 7, -2, 1},
        {routine::LONG_MULTIPLY, 100000, 100000, 1410065408},
        {routine::LONG_DIVIDE, INT32_MIN, 1, INT32_MIN},
        {routine::LONG_DIVIDE, 7, -2, -3},
        {routine::LONG_DIVIDE, -7, -2, 3},
        {routine::LONG_DIVIDE, INT32_MIN, 2, -1073741824},
        {routine::LONG_REMAINDER, -7, -2, -1},
        {routine::LONG_REMAINDER, INT32_MIN, 3, -2},
        {routine::LONG_REMAINDER, INT32_MIN, INT32_MIN, 0},
        // The low 32 bits of the product, whatever its sign.
        {routine::LONG_MULTIPLY, -3, 7, -21},
        {routine::LONG_MULTIPLY, -65536, -65536, 0},
        {routine::LONG_MULTIPLY, INT32_MIN, -1, INT32_MIN},
        {routine::LONG_MULTIPLY, -46341, 46341, 2147479015},  // -2147488281 + 2^32
    };
    for (const auto& c : cases) {
        const auto o = run([&](ModuleCode& m) {
            // The left operand is pushed first, so the divisor is on top of the stack when the
            // routine is called.
            m.a().pushl(uint32_t(c.a)).pushl(uint32_t(c.b));
            m.call(c.routine);
            store_dx_ax(m);
        });
        EXPECT_EQ(int32_t(o.result), c.expected) << c.routine << " " << c.a << " " << c.b;
    }
}

TEST(LongArithmetic, ZeroDivisorIsDivisionByZero) {
    // The quotient of INT32_MIN by -1 does not fit: the same divide fault.
    struct Case {
        int32_t a, b;
    };
    // INT32_MIN / -1 would be 2^31, one more than a long holds. Its remainder would be 0, yet the
    // remainder routine is expected to raise the error as well.
    for (uint16_t number : {routine::LONG_DIVIDE, routine::LONG_REMAINDER}) {
        for (const auto& c : {Case{5, 0}, Case{-5, 0}, Case{INT32_MIN, -1}}) {
            const auto o = run([&](ModuleCode& m) {
                m.a().pushl(uint32_t(c.a)).pushl(uint32_t(c.b));
                m.call(number);
            });
            EXPECT_NE(o.output.find("Division by zero"), std::string::npos) << number << " " << c.a << o.output;
        }
    }
}

TEST(LongArithmetic, ComparesSetFlagsForSignedAndUnsignedTests) {
    struct Case {
        int32_t a, b;
        platform::Condition condition;
        bool holds;
    };
    // -1 and 1 tell the two kinds of test apart: as signed numbers -1 is less, so L holds, but as
    // unsigned it is FFFFFFFFh and B does not. Each row runs through both routines, so both must
    // leave flags that serve either kind.
    const Case cases[] = {
        {-1, 1, platform::Condition::L, true},    {-1, 1, platform::Condition::B, false},
        {5, 5, platform::Condition::E, true},     {70000, 3, platform::Condition::G, true},
        {3, 70000, platform::Condition::B, true}, {INT32_MIN, INT32_MAX, platform::Condition::L, true},
    };
    for (uint16_t number : {routine::LONG_COMPARE_SIGNED, routine::LONG_COMPARE_UNSIGNED}) {
        for (const auto& c : cases) {
            const auto o = run([&](ModuleCode& m) {
                m.a().pushl(uint32_t(c.a)).pushl(uint32_t(c.b));
                m.call(number);
                // The condition is taken directly after the call, before another instruction can
                // change the flags. It becomes a word, FFFFh when it holds and 0 when it does not.
                m.a().set(c.condition).st16_abs(RESULT);
            });
            EXPECT_EQ(o.result & 0xFFFF, c.holds ? 0xFFFFu : 0u) << number << " " << c.a << " " << c.b;
        }
    }
}

TEST(FloatCompare, OrderInTheFlags) {
    struct Case {
        double a, b;
        platform::Condition condition;
    };
    // The order is read with B, E and A, the conditions for unsigned numbers, even for negative
    // operands: -3 against -2 gives B. The operand pushed first is the left one, and zeros of
    // either sign are equal.
    const Case cases[] = {{1, 2, platform::Condition::B},      {2, 2, platform::Condition::E},
                          {3, 2, platform::Condition::A},      {-3, -2, platform::Condition::B},
                          {-0.0, 0.0, platform::Condition::E}, {-1e300, 1e-300, platform::Condition::B}};
    for (const auto& c : cases) {
        const auto o = run([&](ModuleCode& m) {
            m.a().fldi(c.a).fldi(c.b);
            m.call(routine::FLOAT_COMPARE);
            m.a().set(c.condition).st16_abs(RESULT);
        });
        EXPECT_EQ(o.result & 0xFFFF, 0xFFFFu) << c.a << " " << c.b;
    }
}

}  // namespace

namespace {

// Runs `load`, which leaves the operands on the FP stack, and then routine `number`: what was
// printed, and the result stored as a DOUBLE.
struct FloatOutcome {
    std::string output;
    double result = 0;
};
FloatOutcome run_float_routine(const std::function<void(platform::Assembler&)>& load, uint16_t number) {
    auto program = run_main([&](ModuleCode& m) {
        load(m.a());
        m.call(number);
        // Storing as a DOUBLE rounds the FP stack's extended value, so the tests compare what fits
        // a DOUBLE and not the extra bits.
        m.a().fstd_abs(RESULT);
        m.call(routine::END);
    });
    return {program->output,
            program->session->machine().memory().read_double(program->session->runtime()->state().segment(), RESULT)};
}

// x ^ y through both numbers of the pair: the value, or the error the failure
// raises.
TEST(Power, ValuesAndFailuresThroughBothNumbers) {
    struct Case {
        double x, y;
        double expected;
        const char* error;  // empty: no error
    };
    // The base is loaded first and the exponent lies on top. A failure need not raise an error: 10
    // ^ -5000 underflows quietly to 0, while 10 ^ 5000 stops the program with Overflow.
    const Case cases[] = {
        {2, 10, 1024, ""},
        {-2, 3, -8, ""},
        {2, -1, 0.5, ""},
        {0, 0, 1, ""},
        {4, 0.5, 2, ""},
        {-8, 1.0 / 3, 0, "Illegal function call"},  // a negative base needs a whole power
        {0, -1, 0, "Illegal function call"},        // the singularity
        {10, 5000, 0, "Overflow"},
        {10, -5000, 0, ""},  // underflow: the 0 stands
    };
    for (uint16_t number : {routine::POWER_SINGLE, routine::POWER_DOUBLE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(number) + ": " + std::to_string(c.x) + " ^ " + std::to_string(c.y));
            const auto o = run_float_routine([&](Assembler& a) { a.fldi(c.x).fldi(c.y); }, number);
            // A row with an error is judged by its message alone, so the `expected` 0 in it is
            // only a filler.
            if (*c.error) {
                EXPECT_NE(o.output.find(c.error), std::string::npos) << o.output;
                continue;
            }
            EXPECT_EQ(o.output, "");
            EXPECT_EQ(o.result, c.expected);
        }
    }
}

// Both numbers of each math function run the same code on the FP stack top; the error a
// failure raises is the table's.
TEST(MathFunctions, BothNumbersOfEachRoutine) {
    struct Case {
        uint16_t single_number, double_number;
        double x;
        double expected;
        const char* error;  // empty: none
    };
    // 1e19 lies above 2^63, about 9.2e18, where the trigonometric functions lose all precision.
    // EXP of -1000 underflows without a message and leaves 0, while EXP of 1000 is an error.
    const Case cases[] = {
        {routine::SIN, routine::SIN_DOUBLE, 0.5, std::sin(0.5), ""},
        {routine::COS, routine::COS_DOUBLE, 0.5, std::cos(0.5), ""},
        {routine::TAN, routine::TAN_DOUBLE, 0.5, std::tan(0.5), ""},
        {routine::ATN, routine::ATN_DOUBLE, 0.5, std::atan(0.5), ""},
        {routine::LOG, routine::LOG_DOUBLE, 0.5, std::log(0.5), ""},
        {routine::EXP, routine::EXP_DOUBLE, 0.5, std::exp(0.5), ""},
        {routine::EXP, routine::EXP_DOUBLE, -1000, 0, ""},
        {routine::EXP, routine::EXP_DOUBLE, 1000, 0, "Overflow"},
        {routine::LOG, routine::LOG_DOUBLE, 0, 0, "Illegal function call"},
        {routine::COS, routine::COS_DOUBLE, 1e19, 0, "Illegal function call"},
    };
    for (const auto& c : cases) {
        for (uint16_t number : {c.single_number, c.double_number}) {
            SCOPED_TRACE(std::to_string(number) + " of " + std::to_string(c.x));
            const auto o = run_float_routine([&](Assembler& a) { a.fldi(c.x); }, number);
            if (*c.error) {
                EXPECT_NE(o.output.find(c.error), std::string::npos) << o.output;
                continue;
            }
            EXPECT_EQ(o.output, "");
            // The expected value comes from the host's double functions and the routine's from a
            // rounded extended value, so a difference of a few last places (gtest allows 4) is
            // accepted.
            EXPECT_DOUBLE_EQ(o.result, c.expected);
        }
    }
}

}  // namespace

namespace {

// Two 8-byte patterns side by side; each SWAP routine exchanges only its own
// number of bytes.
TEST(NumericSwap, ExchangesTheBytesOfItsSize) {
    // The second pattern starts right where the first ends, so a swap that ran past its size in
    // the first would spoil the second.
    constexpr uint16_t FIRST = RESULT, SECOND = RESULT + 8;
    const uint64_t first = 0x1111111122222222, second = 0x3333333344444444;
    struct Case {
        uint16_t routine;
        uint16_t bytes;
    };
    // SWAP_2 turns the low words 2222h and 4444h around and leaves the rest: the first pattern
    // becomes 1111111122224444h and the second 3333333344442222h.
    for (const auto& c : {Case{routine::SWAP_2, 2}, Case{routine::SWAP_4, 4}, Case{routine::SWAP_8, 8}}) {
        SCOPED_TRACE(c.routine);
        auto program = run_main([&](ModuleCode& m) {
            auto& a = m.a();
            // Each pattern is written as two longs, the high half at offset 4 and the low half at
            // offset 0, so that it reads back as one little-endian 64-bit number.
            a.pushl(uint32_t(first >> 32)).st32_abs(FIRST + 4).pushl(uint32_t(first)).st32_abs(FIRST);
            a.pushl(uint32_t(second >> 32)).st32_abs(SECOND + 4).pushl(uint32_t(second)).st32_abs(SECOND);
            // Each operand is a far address, pushed segment first so that the offset lies below it
            // in memory.
            a.pushr(Reg::DS).push(FIRST).pushr(Reg::DS).push(SECOND);
            m.call(c.routine);
            m.call(routine::END);
        });
        ASSERT_EQ(program->output, "");
        auto& memory = program->session->machine().memory();
        const uint16_t ds = program->session->runtime()->state().segment();
        // The full mask is written out for 8 bytes because shifting a 64-bit value by 64 is
        // undefined; 2 bytes give FFFFh.
        const uint64_t mask = c.bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * c.bytes)) - 1;
        EXPECT_EQ(memory.read64(ds, FIRST), (first & ~mask) | (second & mask));
        EXPECT_EQ(memory.read64(ds, SECOND), (second & ~mask) | (first & mask));
    }
}

}  // namespace
