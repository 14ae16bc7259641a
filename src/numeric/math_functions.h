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

// x ^ y. A negative x needs a whole y (DOMAIN); 0 to a negative power is a SINGULARITY; an
// infinite result from finite operands is an OVERFLOW, a result lost below the smallest
// number an UNDERFLOW (whose value, 0, stands).
MathResult power(long double x, long double y);

// The BASIC error a failure raises: 5 or 6; 0 when the result stands.
uint16_t basic_error_of(MathError error);

// The result's value, or the BASIC error its failure raises.
long double value_or_raise(core::Runtime& runtime, MathResult result);

}  // namespace basrun::numeric
