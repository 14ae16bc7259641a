#include "numeric/numeric_routines.h"

#include <cmath>

#include "core/basic_error.h"
#include "core/runtime.h"
#include "numeric/math_functions.h"
#include "platform/cpu/alu.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/native_call.h"

namespace basrun::numeric {

using platform::Cpu;
using platform::FarAddress;
using platform::far_routine;
using platform::FlagsResult;
using platform::RoundingMode;

namespace {

constexpr uint16_t ERROR_OVERFLOW = 6;
constexpr uint16_t ERROR_DIVISION_BY_ZERO = 11;

namespace routine {
constexpr uint16_t LONG_DIVIDE = 20;
constexpr uint16_t LONG_MULTIPLY = 121;
constexpr uint16_t LONG_REMAINDER = 180;
constexpr uint16_t LONG_COMPARE_SIGNED = 235;
constexpr uint16_t LONG_COMPARE_UNSIGNED = 266;
constexpr uint16_t FLOAT_COMPARE = 280;
constexpr uint16_t INTEGER_TO_FLOAT = 281;
constexpr uint16_t LONG_TO_FLOAT = 282;
constexpr uint16_t CINT = 283;
constexpr uint16_t CLNG = 284;
constexpr uint16_t FIX[] = {285, 286};
constexpr uint16_t WORD_CONVERSION = 287;
constexpr uint16_t INT[] = {288, 289};
constexpr uint16_t POWER[] = {292, 293};
constexpr uint16_t SWAP_2 = 216;
constexpr uint16_t SWAP_4 = 217;
constexpr uint16_t SWAP_8 = 218;
constexpr uint16_t SGN[] = {294, 295};
}  // namespace routine

// The FLAGS a 32-bit compare of a with b leaves, for signed and unsigned tests alike.
FlagsResult compare_flags(int32_t a, int32_t b) {
    const auto outcome = platform::alu::sub<uint32_t>(uint32_t(a), uint32_t(b));
    return {platform::alu::ARITHMETIC_FLAGS, outcome.flags};
}

long double nearest_even(long double value) { return platform::round_by_mode(value, RoundingMode::Nearest); }

// Rounds ST0 in place: INT toward minus infinity, FIX toward zero; the type stays.
void round_top(Cpu& cpu, RoundingMode mode) {
    auto& fpu = cpu.fpu();
    fpu.push(platform::round_by_mode(fpu.pop(), mode));
}

}  // namespace

int16_t NumericRoutines::cint(long double value) const {
    const long double rounded = nearest_even(value);
    if (!(rounded >= -32768.0L && rounded <= 32767.0L)) core::raise_error(m_runtime, ERROR_OVERFLOW);
    return int16_t(rounded);
}

int32_t NumericRoutines::clng(long double value) const {
    const long double rounded = nearest_even(value);
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) core::raise_error(m_runtime, ERROR_OVERFLOW);
    return int32_t(rounded);
}

uint16_t NumericRoutines::word_conversion(long double value) const {
    const int32_t long_value = clng(value);
    if ((uint32_t(long_value) >> 16) == 0) return uint16_t(long_value);
    if (long_value >= -32768 && long_value <= -1) return uint16_t(long_value);
    core::raise_error(m_runtime, ERROR_OVERFLOW);
}

void NumericRoutines::bind_routines() {
    auto& rt = m_runtime;
    auto c_level = [&rt](uint16_t number, const char* name, platform::NativeHandler handler) {
        rt.set_entry(number, rt.bind_c_level_routine(name, std::move(handler)));
    };
    auto main = [&rt](uint16_t number, const char* name, platform::NativeHandler handler) {
        rt.set_entry(number, rt.bind_main_routine(name, std::move(handler)));
    };

    c_level(routine::INTEGER_TO_FLOAT, "INTEGER to floating point",
            far_routine([](int16_t value) -> long double { return value; }));
    c_level(routine::LONG_TO_FLOAT, "LONG to floating point",
            far_routine([](int32_t value) -> long double { return value; }));
    // The two values on the floating-point stack, ST1 against ST0, both removed; a NaN
    // operand is an invalid operation.
    c_level(routine::FLOAT_COMPARE, "floating-point compare", far_routine([](Cpu& cpu) {
        auto& fpu = cpu.fpu();
        const long double b = fpu.pop(), a = fpu.pop();
        switch (fpu.compare(a, b)) {
            case platform::FpuOrder::Less: return FlagsResult{platform::alu::ARITHMETIC_FLAGS, platform::flag::CF};
            case platform::FpuOrder::Equal: return FlagsResult{platform::alu::ARITHMETIC_FLAGS, platform::flag::ZF};
            case platform::FpuOrder::Greater: return FlagsResult{platform::alu::ARITHMETIC_FLAGS, 0};
            case platform::FpuOrder::Unordered: break;
        }
        return FlagsResult{platform::alu::ARITHMETIC_FLAGS, uint16_t(platform::flag::ZF | platform::flag::PF | platform::flag::CF)};
    }));
    c_level(routine::CINT, "CINT", far_routine([this](Cpu& cpu) -> int16_t { return cint(cpu.fpu().pop()); }));
    c_level(routine::CLNG, "CLNG", far_routine([this](Cpu& cpu) -> int32_t { return clng(cpu.fpu().pop()); }));
    c_level(routine::WORD_CONVERSION, "16-bit word conversion",
            far_routine([this](Cpu& cpu) -> uint16_t { return word_conversion(cpu.fpu().pop()); }));
    // One routine serves both numbers of each pair: the value travels on the FP stack.
    const platform::NativeHandler fix = far_routine([](Cpu& cpu) { round_top(cpu, RoundingMode::TowardZero); });
    const platform::NativeHandler int_ = far_routine([](Cpu& cpu) { round_top(cpu, RoundingMode::Down); });
    const platform::NativeHandler sgn = far_routine([](Cpu& cpu) {
        auto& fpu = cpu.fpu();
        const long double value = fpu.pop();
        fpu.push(value > 0 ? 1.0L : value < 0 ? -1.0L : value);
    });
    const auto fix_address = rt.bind_c_level_routine("FIX", fix);
    const auto int_address = rt.bind_c_level_routine("INT", int_);
    const auto sgn_address = rt.bind_c_level_routine("SGN", sgn);
    for (uint16_t n : routine::FIX) rt.set_entry(n, fix_address);
    for (uint16_t n : routine::INT) rt.set_entry(n, int_address);
    for (uint16_t n : routine::SGN) rt.set_entry(n, sgn_address);
    // x ^ y: x below y on the floating-point stack, the result in their place.
    const auto power_address = rt.bind_c_level_routine("power operator", far_routine([this](Cpu& cpu) -> long double {
        auto& fpu = cpu.fpu();
        const long double y = fpu.pop(), x = fpu.pop();
        return value_or_raise(m_runtime, power(x, y));
    }));
    for (uint16_t n : routine::POWER) rt.set_entry(n, power_address);

    // SWAP of two numbers of a size: the bytes at two far addresses change places.
    struct SwapEntry {
        uint16_t number;
        uint16_t bytes;
        const char* name;
    };
    static constexpr SwapEntry SWAPS[] = {{routine::SWAP_2, 2, "SWAP of 2-byte numbers"},
                                          {routine::SWAP_4, 4, "SWAP of 4-byte numbers"},
                                          {routine::SWAP_8, 8, "SWAP of 8-byte numbers"}};
    for (const auto& entry : SWAPS) {
        main(entry.number, entry.name, far_routine([&rt, bytes = entry.bytes](FarAddress a, FarAddress b) {
            auto& memory = rt.memory();
            auto first = memory.read_vector(a.segment, a.offset, bytes);
            auto second = memory.read_vector(b.segment, b.offset, bytes);
            memory.write_bytes(a.segment, a.offset, second);
            memory.write_bytes(b.segment, b.offset, first);
        }));
    }

    main(routine::LONG_MULTIPLY, "LONG multiplication",
         far_routine([](int32_t a, int32_t b) -> int32_t { return int32_t(uint32_t(a) * uint32_t(b)); }));
    // A zero divisor (and the one quotient that does not fit) is the processor's divide fault.
    main(routine::LONG_DIVIDE, "LONG division", far_routine([this](int32_t a, int32_t b) -> int32_t {
        if (b == 0 || (a == INT32_MIN && b == -1)) core::raise_error(m_runtime, ERROR_DIVISION_BY_ZERO);
        return a / b;
    }));
    main(routine::LONG_REMAINDER, "LONG remainder", far_routine([this](int32_t a, int32_t b) -> int32_t {
        if (b == 0 || (a == INT32_MIN && b == -1)) core::raise_error(m_runtime, ERROR_DIVISION_BY_ZERO);
        return a % b;
    }));
    const auto compare = far_routine([](int32_t a, int32_t b) { return compare_flags(a, b); });
    main(routine::LONG_COMPARE_SIGNED, "LONG compare (signed tests)", compare);
    main(routine::LONG_COMPARE_UNSIGNED, "LONG compare (unsigned tests)", compare);
}

}  // namespace basrun::numeric
