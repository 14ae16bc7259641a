#pragma once
// The math routines' own arithmetic, apart from the machine: each computes in extended
// precision and classifies a failure, which the routine then maps to a BASIC error.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::numeric {

enum class MathError { None, Domain, Singularity, Overflow, Underflow, TotalLoss, PartialLoss };

struct MathResult {
    long double value = 0;
    MathError error = MathError::None;
};

// A result is judged against DOUBLE, the widest type a caller stores it in: beyond DOUBLE's
// largest number from finite operands is an OVERFLOW, below its smallest normal number an
// UNDERFLOW, whose value, 0, stands. A NaN operand passes through as the NaN result.

// x ^ y. A negative x needs a whole y (DOMAIN); 0 to a negative power is a SINGULARITY.
MathResult power(long double x, long double y);

// SIN, COS and TAN lose every digit of an argument at or beyond 2^63, whose last bit is worth
// a radian or more (TOTAL_LOSS), and half of them from 2^32 on (PARTIAL_LOSS). An infinite
// argument is outside their DOMAIN.
MathResult sine(long double x);
MathResult cosine(long double x);
MathResult tangent(long double x);
MathResult arc_tangent(long double x);
// LOG of a negative number is outside its DOMAIN; LOG(0) is a SINGULARITY.
MathResult logarithm(long double x);
MathResult exponential(long double x);

// The BASIC error a failure raises: 5 or 6; 0 when the result stands.
uint16_t basic_error_of(MathError error);

// The result's value, or the BASIC error its failure raises.
long double value_or_raise(core::Runtime& runtime, MathResult result);

}  // namespace basrun::numeric
