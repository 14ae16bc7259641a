/*
 * Checks the routines that turn numbers into strings of their bytes and back, mostly by running
 * them as a compiled program would. Each case assembles a small main program that pushes an
 * argument, calls the routines and leaves its answer at a fixed place in the data segment; run()
 * executes it and reads that place back from the machine's memory. The program's output matters as
 * well, because a runtime error shows up there as text. The last test calls the conversions
 * directly from C++ instead, to see whether temporary strings are given back.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

#include "abi/routines.h"
#include "core/runtime.h"
#include "numeric/binary_conversions.h"
#include "support/runtime_fixture.h"
#include "unit/strings/strings_fixture.h"

namespace basrun::testing {
namespace {

using platform::Assembler;
using platform::Reg;
namespace routine = abi::routine;

// Offset in the runtime's data segment where test code stores its answer. Up to eight bytes are
// written there, and run() reads eight from it.
constexpr uint16_t RESULT = 0x0E00;

using Push = std::function<void(Assembler&)>;

struct Run {
    std::string output;
    uint64_t result = 0;  // what the code left at RESULT
    std::string bytes;    // the string whose descriptor it left there, when asked
};

Run run(const std::function<void(ModuleCode&)>& code, bool string_result = false) {
    auto program = run_main([&](ModuleCode& m) {
        code(m);
        // Added after each test's code, so that the code itself only has to push, call and store.
        m.call(routine::END);
    });
    auto& memory = program->session->machine().memory();
    const uint16_t ds = program->session->runtime()->state().segment();
    // Always reads eight bytes, even if the code stored two or four. The caller has to narrow the
    // value to the width that was written.
    Run r{program->output, memory.read64(ds, RESULT), {}};
    if (string_result) {
        // The stored word is a descriptor's offset: the length is in the word at +0 and the
        // address of the characters in the word at +2, both in the data segment. Only meaningful
        // when the code stored such an offset, hence the flag.
        const uint16_t descriptor = memory.read16(ds, RESULT);
        const auto bytes =
            memory.read_vector(ds, memory.read16(ds, uint16_t(descriptor + 2)), memory.read16(ds, descriptor));
        r.bytes.assign(bytes.begin(), bytes.end());
    }
    return r;
}

Push integer(int16_t v) {
    // The cast keeps the bit pattern, so -2 is pushed as 0xFFFE.
    return [v](Assembler& a) { a.push(uint16_t(v)); };
}
Push long_(int32_t v) {
    return [v](Assembler& a) { a.pushl(uint32_t(v)); };
}
Push single(double v) {
    // The value is rounded to SINGLE when it is stored on the stack, so .1 arrives as 0.1f; the
    // round trip below expects that rounded value.
    return [v](Assembler& a) { a.fldi(v).fsts_stk(); };
}
Push double_(double v) {
    return [v](Assembler& a) { a.fldi(v).fstd_stk(); };
}

// The bytes each MK routine makes, the older format's included.
TEST(BinaryConversions, StringsOfTheNumbersBytes) {
    struct Case {
        const char* name;
        Push argument;
        uint16_t routine;
        // The expected literals need the s suffix, since a string made from a plain literal would
        // end at the first zero byte.
        std::string expected;
    };
    using namespace std::string_literals;
    // Bytes run from low to high. In the older format the last byte is the exponent, 129 for 1,
    // and the sign takes the top bit of the byte before it: 1 ends in 00 81, -.5 in 80 80. Since
    // 2^n has exponent byte n + 129, 2^-129 would need 0, which stands for the number zero, so it
    // and smaller numbers become all zero bytes without an error.
    const Case cases[] = {
        {"MKI$(-2)", integer(-2), routine::MKI, "\xFE\xFF"s},
        {"MKL$(100000)", long_(100000), routine::MKL, "\xA0\x86\x01\x00"s},
        {"MKS$(3)", single(3), routine::MKS, "\x00\x00\x40\x40"s},
        {"MKD$(-2.5)", double_(-2.5), routine::MKD, "\x00\x00\x00\x00\x00\x00\x04\xC0"s},
        {"MKSMBF$(1)", single(1), routine::MKSMBF, "\x00\x00\x00\x81"s},
        {"MKSMBF$(-.5)", single(-0.5), routine::MKSMBF, "\x00\x00\x80\x80"s},
        {"MKSMBF$(0)", single(0), routine::MKSMBF, "\x00\x00\x00\x00"s},
        {"MKSMBF$(denormal)", single(0x1p-140), routine::MKSMBF, "\x00\x00\x00\x00"s},
        {"MKDMBF$(1)", double_(1), routine::MKDMBF, "\x00\x00\x00\x00\x00\x00\x00\x81"s},
        {"MKDMBF$(.1)", double_(0.1), routine::MKDMBF, "\xD0\xCC\xCC\xCC\xCC\xCC\x4C\x7D"s},
        {"MKDMBF$(2^-129)", double_(0x1p-129), routine::MKDMBF, std::string(8, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(
            [&](ModuleCode& m) {
            c.argument(m.a());
            m.call(c.routine);
            // The MK routine returns the offset of the new string's descriptor in AX, which is
            // what run() follows when asked for a string.
            m.a().pushr(Reg::AX).st16_abs(RESULT);
            },
            true);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.bytes, c.expected);
    }
}

// Each MK routine's string through its CV routine gives the number back; a longer string's
// first bytes count. A SINGLE or DOUBLE result comes by its address.
TEST(BinaryConversions, RoundTripsThroughTheCvRoutines) {
    // Tells how a CV routine hands back its value, which decides the code that stores it and the
    // width in which it is compared.
    enum class Result { Word, Long, Single, Double };
    struct Case {
        const char* name;
        Push argument;
        uint16_t make, take;
        Result result;
        double expected;
    };
    // Some cases pair a maker with a different taker to feed exact bytes. &H12345678 is stored as
    // 78 56 34 12, so CVI sees 0x5678. &H81000000 has the exponent byte 0x81 and is 1. &H02FFFFFF
    // has a magnitude just below 2^-126, the smallest normal SINGLE, and must come back as 0.
    const Case cases[] = {
        {"CVI(MKI$(-2))", integer(-2), routine::MKI, routine::CVI, Result::Word, -2},
        {"CVI(MKL$(&H12345678))", long_(0x12345678), routine::MKL, routine::CVI, Result::Word, 0x5678},
        {"CVL(MKL$(-100000))", long_(-100000), routine::MKL, routine::CVL, Result::Long, -100000},
        {"CVS(MKS$(.1))", single(0.1), routine::MKS, routine::CVS, Result::Single, double(0.1f)},
        {"CVS(MKL$(&H3F800000))", long_(0x3F800000), routine::MKL, routine::CVS, Result::Single, 1},
        {"CVD(MKD$(1/3))", double_(1.0 / 3), routine::MKD, routine::CVD, Result::Double, 1.0 / 3},
        {"CVSMBF(MKSMBF$(-1E-30))", single(-1e-30), routine::MKSMBF, routine::CVSMBF, Result::Single, double(-1e-30f)},
        {"CVSMBF(MKL$(&H81000000))", long_(int32_t(0x81000000)), routine::MKL, routine::CVSMBF, Result::Single, 1},
        {"CVSMBF(MKL$(&H02FFFFFF))", long_(0x02FFFFFF), routine::MKL, routine::CVSMBF, Result::Single, 0},
        {"CVDMBF(MKDMBF$(-123.456))", double_(-123.456), routine::MKDMBF, routine::CVDMBF, Result::Double, -123.456},
        {"CVDMBF(MKD$(0))", double_(0), routine::MKD, routine::CVDMBF, Result::Double, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run([&](ModuleCode& m) {
            auto& a = m.a();
            c.argument(a);
            m.call(c.make);
            // The descriptor offset returned by the first routine is the argument of the second.
            a.pushr(Reg::AX);
            m.call(c.take);
            switch (c.result) {
                case Result::Word: a.pushr(Reg::AX).st16_abs(RESULT); break;
                // The high word is pushed first, so that the low word ends up at the lower address
                // and the two read as one 32 bit number.
                case Result::Long: a.pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT); break;
                // AX holds the address of a SINGLE. It is loaded and stored as a DOUBLE, which is
                // exact, so both floating point kinds are read back in the same way.
                case Result::Single: a.pushr(Reg::AX).flds_ind().fstd_abs(RESULT); break;
                case Result::Double: a.pushr(Reg::AX).fldd_ind().fstd_abs(RESULT); break;
            }
        });
        // After a runtime error nothing was stored at RESULT, so there is no point in comparing
        // it.
        ASSERT_EQ(r.output, "");
        switch (c.result) {
            case Result::Word: EXPECT_EQ(int16_t(r.result), c.expected); break;
            case Result::Long: EXPECT_EQ(int32_t(r.result), c.expected); break;
            case Result::Single:
            // Compared for exact equality: no rounding is allowed beyond what the expected value
            // already contains.
            case Result::Double: EXPECT_EQ(std::bit_cast<double>(r.result), c.expected); break;
        }
    }
}

// A string shorter than the number's image is an illegal function call; so is a number the
// older format cannot hold an overflow.
TEST(BinaryConversions, ShortStringsAndOlderFormatOverflow) {
    struct Case {
        const char* name;
        Push argument;
        uint16_t make, take;  // take 0: the make routine fails by itself
        const char* error;
    };
    // CHR$ supplies the one-byte string, because the shortest that an MK routine makes has two
    // bytes.
    const Push one_byte = [](Assembler& a) { a.push(65); };
    // Each taker gets the next shorter string, such as four bytes for CVD's eight. For the
    // overflows, 2^127 would need exponent byte 127 + 129 = 256, one more than fits. -3E38 is a
    // valid SINGLE but also lies beyond that limit, and the older DOUBLE has the same exponent
    // range.
    const Case cases[] = {
        {"CVI(CHR$(65))", one_byte, routine::CHR, routine::CVI, "Illegal function call"},
        {"CVL(MKI$(1))", integer(1), routine::MKI, routine::CVL, "Illegal function call"},
        {"CVS(MKI$(1))", integer(1), routine::MKI, routine::CVS, "Illegal function call"},
        {"CVD(MKL$(1))", long_(1), routine::MKL, routine::CVD, "Illegal function call"},
        {"CVSMBF(MKI$(1))", integer(1), routine::MKI, routine::CVSMBF, "Illegal function call"},
        {"CVDMBF(MKS$(1))", single(1), routine::MKS, routine::CVDMBF, "Illegal function call"},
        {"MKSMBF$(2^127)", single(0x1p127), routine::MKSMBF, 0, "Overflow"},
        {"MKSMBF$(-3E38)", single(-3e38), routine::MKSMBF, 0, "Overflow"},
        {"MKDMBF$(2^127)", double_(0x1p127), routine::MKDMBF, 0, "Overflow"},
        {"MKDMBF$(-1E300)", double_(-1e300), routine::MKDMBF, 0, "Overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run([&](ModuleCode& m) {
            c.argument(m.a());
            m.call(c.make);
            if (c.take == 0) return;
            m.a().pushr(Reg::AX);
            m.call(c.take);
        });
        EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    }
    // The other side of the limit: the largest DOUBLE below 2^127 still fits, with exponent byte
    // 0xFF. The older format has three more mantissa bits than the source, which stay zero and
    // make the lowest byte F8.
    const auto largest = run(
        [](ModuleCode& m) {
        double_(0x1.fffffffffffffp126)(m.a());
        m.call(routine::MKDMBF);
        m.a().pushr(Reg::AX).st16_abs(RESULT);
        },
        true);
    EXPECT_EQ(largest.bytes, "\xF8\xFF\xFF\xFF\xFF\xFF\x7F\xFF");
}

// A CV routine releases a temporary argument, the short ones that fail too.
class BinaryConversionTemporaries : public StringsFixture {};

TEST_F(BinaryConversionTemporaries, CvReleasesItsArgument) {
    auto& conversions = module().binary_conversions;
    auto& pool = strings().temporaries();
    // Two bytes are asked for out of three: 34 12 reads as 0x1234 and the 99 is ignored.
    EXPECT_EQ(conversions.string_image(temporary("\x34\x12\x99"), 2), 0x1234u);
    EXPECT_EQ(pool.records_in_use(), 0);
    EXPECT_EQ(error_of([&] { conversions.string_image(temporary("abc"), 4); }), abi::error::ILLEGAL_FUNCTION_CALL);
    // The error leaves the routine early, yet the record must be free again; otherwise each failed
    // call would use up one more temporary.
    EXPECT_EQ(pool.records_in_use(), 0);
    // A variable's string stays.
    set(var(0), "ABCDEFGH");
    // The first character becomes the lowest byte, so "A" (0x41) is at the right end and "H"
    // (0x48) at the left.
    EXPECT_EQ(conversions.string_image(var(0), 8), 0x4847464544434241u);
    EXPECT_EQ(text(var(0)), "ABCDEFGH");
}

}  // namespace
}  // namespace basrun::testing
