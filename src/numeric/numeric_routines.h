#pragma once
// The numeric routines compiled code calls for conversions and LONG arithmetic: INTEGER and
// LONG to floating point, the floating-point compare, CINT, CLNG, the 16-bit word conversion,
// INT, FIX, SGN, SIN, COS, TAN, ATN, LOG, EXP, the power operator, numeric SWAP, and the LONG
// multiply, divide, remainder and compares.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::numeric {

class NumericRoutines {
public:
    explicit NumericRoutines(core::Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();

    // The conversions themselves, for the routines and the tests; out of range raises 6.
    int16_t cint(long double value) const;
    int32_t clng(long double value) const;
    uint16_t word_conversion(long double value) const;

private:
    core::Runtime& m_runtime;
};

}  // namespace basrun::numeric
