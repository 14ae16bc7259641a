/*
 * Binds native handlers for numeric conversion, comparison, functions, SWAP and LONG arithmetic.
 * Handlers that take the Cpu pop their operands from the floating-point stack, while the LONG
 * handlers receive integers as parameters. Compares hand back a FlagsResult instead of a value.
 * The transcendental functions and the power operator are computed by math_functions, and
 * value_or_raise turns their failures into BASIC errors. The range checks for CINT, CLNG and the
 * word conversion sit in methods that work without the stack.
 */
#include "numeric/numeric_routines.h"

#include <cmath>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "numeric/math_functions.h"
#include "platform/cpu/alu.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/native_call.h"

namespace basrun::numeric {

using platform::Cpu;
using platform::far_routine;
using platform::FarAddress;
using platform::FlagsResult;
using platform::RoundingMode;

namespace {

namespace routine = abi::routine;

// The FLAGS a 32-bit compare of a with b leaves, for signed and unsigned tests alike.
FlagsResult compare_flags(int32_t a, int32_t b) {
    // One subtraction serves both tests. For -1 against 1 it gives FFFFFFFEh without a borrow, so
    // unsigned tests see greater, while the sign flag without overflow tells signed tests less.
    const auto outcome = platform::alu::sub<uint32_t>(uint32_t(a), uint32_t(b));
    return {platform::alu::ARITHMETIC_FLAGS, outcome.flags};
}

// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
long double nearest_even(long double value) { return platform::round_by_mode(value, RoundingMode::Nearest); }

// Rounds ST0 in place: INT toward minus infinity, FIX toward zero; the type stays.
void round_top(Cpu& cpu, RoundingMode mode) {
    auto& fpu = cpu.fpu();
    fpu.push(platform::round_by_mode(fpu.pop(), mode));
}

}  // namespace

int16_t NumericRoutines::cint(long double value) const {
    const long double rounded = nearest_even(value);
    // The range is tested after rounding: 32767.4 passes as 32767, but 32767.5 rounds to 32768 and
    // raises. The negated condition also catches NaN, for which both comparisons are false.
    if (!(rounded >= -32768.0L && rounded <= 32767.0L)) core::raise_error(m_runtime, abi::error::OVERFLOW);
    return int16_t(rounded);
}

int32_t NumericRoutines::clng(long double value) const {
    const long double rounded = nearest_even(value);
    // The same form as in cint, so NaN raises here too. The check must precede the cast, which is
    // undefined in C++ for a value outside the type.
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) core::raise_error(m_runtime, abi::error::OVERFLOW);
    return int32_t(rounded);
}

uint16_t NumericRoutines::word_conversion(long double value) const {
    const int32_t long_value = clng(value);
    // Takes 0 to 65535 as an unsigned word, so 40000 becomes 9C40h.
    if ((uint32_t(long_value) >> 16) == 0) return uint16_t(long_value);
    // Takes negative INTEGER values as their two's complement, so -1 becomes FFFFh. What is left,
    // such as 65536 or -32769, fits neither reading and raises.
    if (long_value >= -32768 && long_value <= -1) return uint16_t(long_value);
    core::raise_error(m_runtime, abi::error::OVERFLOW);
}

void NumericRoutines::bind_routines() {
    auto& rt = m_runtime;
    rt.bind(routine::INTEGER_TO_FLOAT, far_routine([](int16_t value) -> long double { return value; }));
    rt.bind(routine::LONG_TO_FLOAT, far_routine([](int32_t value) -> long double { return value; }));
    // The two values on the floating-point stack, ST1 against ST0, both removed; a NaN
    // operand is an invalid operation.
    rt.bind(routine::FLOAT_COMPARE, far_routine([](Cpu& cpu) {
                auto& fpu = cpu.fpu();
                // The declarators run left to right, so b is the old ST0 and a the old ST1.
                // Swapping them would reverse the outcome of the compare.
                const long double b = fpu.pop(), a = fpu.pop();
                switch (fpu.compare(a, b)) {
                    case platform::FpuOrder::Less:
                        // Less sets CF alone and Equal sets ZF alone, the way an unsigned integer
                        // compare reports them.
                        return FlagsResult{platform::alu::ARITHMETIC_FLAGS, platform::flag::CF};
                    case platform::FpuOrder::Equal:
                        return FlagsResult{platform::alu::ARITHMETIC_FLAGS, platform::flag::ZF};
                    case platform::FpuOrder::Greater: return FlagsResult{platform::alu::ARITHMETIC_FLAGS, 0};
                    case platform::FpuOrder::Unordered: break;
                }
                // Unordered sets both of those flags and adds PF, which is what tells it apart
                // from the ordered outcomes.
                return FlagsResult{platform::alu::ARITHMETIC_FLAGS,
                                   uint16_t(platform::flag::ZF | platform::flag::PF | platform::flag::CF)};
            }));
    // The operand is popped before the range check, so it has left the floating-point stack even
    // when cint raises.
    rt.bind(routine::CINT, far_routine([this](Cpu& cpu) -> int16_t { return cint(cpu.fpu().pop()); }));
    rt.bind(routine::CLNG, far_routine([this](Cpu& cpu) -> int32_t { return clng(cpu.fpu().pop()); }));
    rt.bind(routine::WORD_CONVERSION,
            far_routine([this](Cpu& cpu) -> uint16_t { return word_conversion(cpu.fpu().pop()); }));
    // One routine serves both numbers of each pair: the value travels on the FP stack.
    const platform::NativeHandler fix = far_routine([](Cpu& cpu) { round_top(cpu, RoundingMode::TowardZero); });
    // The two differ below zero: for -2.5 INT gives -3 and FIX gives -2.
    const platform::NativeHandler int_ = far_routine([](Cpu& cpu) { round_top(cpu, RoundingMode::Down); });
    const platform::NativeHandler sgn = far_routine([](Cpu& cpu) {
        auto& fpu = cpu.fpu();
        const long double value = fpu.pop();
        // The last branch pushes the value itself, so a zero keeps its sign and a NaN stays NaN.
        fpu.push(value > 0 ? 1.0L : value < 0 ? -1.0L : value);
    });
    rt.bind({routine::FIX, routine::FIX_DOUBLE}, fix);
    rt.bind({routine::INT, routine::INT_DOUBLE}, int_);
    rt.bind({routine::SGN, routine::SGN_DOUBLE}, sgn);
    // The transcendental functions: the argument on the floating-point stack, the result in its place.
    struct FunctionEntry {
        uint16_t single_number, double_number;
        MathResult (*compute)(long double);
    };
    static constexpr FunctionEntry FUNCTIONS[] = {
        {routine::SIN, routine::SIN_DOUBLE, sine},      {routine::COS, routine::COS_DOUBLE, cosine},
        {routine::TAN, routine::TAN_DOUBLE, tangent},   {routine::ATN, routine::ATN_DOUBLE, arc_tangent},
        {routine::LOG, routine::LOG_DOUBLE, logarithm}, {routine::EXP, routine::EXP_DOUBLE, exponential},
    };
    // Each handler captures its own copy of the function pointer, so one lambda body serves the
    // whole table.
    for (const auto& entry : FUNCTIONS) {
        rt.bind({entry.single_number, entry.double_number},
                far_routine([this, compute = entry.compute](Cpu& cpu) -> long double {
                    return value_or_raise(m_runtime, compute(cpu.fpu().pop()));
                }));
    }
    // x ^ y: x below y on the floating-point stack, the result in their place.
    rt.bind({routine::POWER_SINGLE, routine::POWER_DOUBLE}, far_routine([this](Cpu& cpu) -> long double {
                auto& fpu = cpu.fpu();
                // y lies on top and must be popped first; for 2 ^ 3 the reverse order would
                // compute 3 ^ 2.
                const long double y = fpu.pop(), x = fpu.pop();
                return value_or_raise(m_runtime, power(x, y));
            }));

    // SWAP of two numbers of a size: the bytes at two far addresses change places.
    struct SwapEntry {
        uint16_t number;
        uint16_t bytes;
    };
    static constexpr SwapEntry SWAPS[] = {{routine::SWAP_2, 2}, {routine::SWAP_4, 4}, {routine::SWAP_8, 8}};
    for (const auto& entry : SWAPS) {
        rt.bind(entry.number, far_routine([&rt, bytes = entry.bytes](FarAddress a, FarAddress b) {
                    auto& memory = rt.memory();
                    // Both operands are copied out before either is written, otherwise the first
                    // write would destroy a value still needed. Equal addresses leave memory
                    // unchanged.
                    auto first = memory.read_vector(a.segment, a.offset, bytes);
                    auto second = memory.read_vector(b.segment, b.offset, bytes);
                    memory.write_bytes(a.segment, a.offset, second);
                    memory.write_bytes(b.segment, b.offset, first);
                }));
    }

    // The product is formed unsigned because signed overflow is undefined in C++. The low 32 bits
    // are kept and no error is raised: 65536 * 65536 gives 0.
    rt.bind(routine::LONG_MULTIPLY,
            far_routine([](int32_t a, int32_t b) -> int32_t { return int32_t(uint32_t(a) * uint32_t(b)); }));
    // A zero divisor (and the one quotient that does not fit) is the processor's divide fault.
    rt.bind(routine::LONG_DIVIDE, far_routine([this](int32_t a, int32_t b) -> int32_t {
                if (b == 0 || (a == INT32_MIN && b == -1)) core::raise_error(m_runtime, abi::error::DIVISION_BY_ZERO);
                // The quotient is cut off toward zero: -7 / 2 gives -3.
                return a / b;
            }));
    rt.bind(routine::LONG_REMAINDER, far_routine([this](int32_t a, int32_t b) -> int32_t {
                // INT32_MIN with -1 is refused here as well, since C++ leaves the remainder
                // undefined when the quotient does not fit.
                if (b == 0 || (a == INT32_MIN && b == -1)) core::raise_error(m_runtime, abi::error::DIVISION_BY_ZERO);
                // The remainder takes the sign of the dividend: -7 by 2 leaves -1.
                return a % b;
            }));
    const auto compare = far_routine([](int32_t a, int32_t b) { return compare_flags(a, b); });
    rt.bind(routine::LONG_COMPARE_SIGNED, compare);
    rt.bind(routine::LONG_COMPARE_UNSIGNED, compare);
}

}  // namespace basrun::numeric
