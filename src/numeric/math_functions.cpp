/*
 * Computes the power, trigonometric, logarithm and exponential functions in long double and
 * classifies their failures. Functions that can fail screen their operands around the standard
 * library call, and judged checks finite operations that may leave DOUBLE's range. The caller
 * hands the MathResult to value_or_raise, which looks its error up in ERROR_MAPPING and either
 * raises a BASIC error or returns the value.
 */
#include "numeric/math_functions.h"

#include <cmath>
#include <limits>

#include "core/basic_error.h"

namespace basrun::numeric {

namespace {

struct ErrorMapping {
    MathError error;
    uint16_t basic_error;
};
// A 0 here means that the value stands: an underflow delivers its 0 and a partial loss its
// computed number.
constexpr ErrorMapping ERROR_MAPPING[] = {
    {MathError::None, 0},
    {MathError::Domain, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::Singularity, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::Overflow, abi::error::OVERFLOW},
    {MathError::Underflow, 0},
    {MathError::TotalLoss, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::PartialLoss, 0},
};

// Infinity does not count as whole, so a negative x raised to an infinite power is a Domain error.
bool is_whole(long double value) { return std::isfinite(value) && std::trunc(value) == value; }

constexpr long double TOTAL_LOSS_FROM = 0x1p63L;
constexpr long double PARTIAL_LOSS_FROM = 0x1p32L;
constexpr long double LARGEST = std::numeric_limits<double>::max();
constexpr long double SMALLEST = std::numeric_limits<double>::min();

// What a finite operation's result is worth against DOUBLE's range.
MathResult judged(long double result) {
    const long double magnitude = std::fabs(result);
    if (magnitude > LARGEST) return {0, MathError::Overflow};
    // An exact zero is no underflow, hence the first test. A nonzero 1e-310 becomes 0 with
    // Underflow.
    if (magnitude != 0 && magnitude < SMALLEST) return {0, MathError::Underflow};
    return {result, MathError::None};
}

// SIN, COS and TAN share their argument's classification.
template <typename Function>
MathResult periodic(long double x, Function function) {
    if (std::isnan(x)) return {x, MathError::None};
    if (std::isinf(x)) return {0, MathError::Domain};
    const long double magnitude = std::fabs(x);
    if (magnitude >= TOTAL_LOSS_FROM) return {0, MathError::TotalLoss};
    const MathResult result = judged(function(x));
    // Only a result without an error is marked, so that an overflow or underflow found by judged
    // is not hidden.
    if (result.error == MathError::None && magnitude >= PARTIAL_LOSS_FROM)
        return {result.value, MathError::PartialLoss};
    return result;
}

}  // namespace

uint16_t basic_error_of(MathError error) {
    for (const auto& entry : ERROR_MAPPING)
        if (entry.error == error) return entry.basic_error;
    return abi::error::ILLEGAL_FUNCTION_CALL;
}

long double value_or_raise(core::Runtime& runtime, MathResult result) {
    if (const uint16_t error = basic_error_of(result.error); error != 0) core::raise_error(runtime, error);
    return result.value;
}

MathResult power(long double x, long double y) {
    // NaN has to go first: is_whole refuses it, so a negative x with a NaN y would otherwise be
    // classed as Domain.
    if (std::isnan(x) || std::isnan(y)) return {std::pow(x, y), MathError::None};
    if (x < 0 && !is_whole(y)) return {0, MathError::Domain};
    if (x == 0 && y < 0) return {0, MathError::Singularity};
    const long double result = std::pow(x, y);
    // With an infinite operand an infinite result is legitimate, but judged would report it as
    // Overflow.
    if (!std::isfinite(x) || !std::isfinite(y)) return {result, MathError::None};
    return judged(result);
}

MathResult sine(long double x) {
    return periodic(x, [](long double v) { return std::sin(v); });
}

MathResult cosine(long double x) {
    return periodic(x, [](long double v) { return std::cos(v); });
}

MathResult tangent(long double x) {
    return periodic(x, [](long double v) { return std::tan(v); });
}

MathResult arc_tangent(long double x) { return {std::atan(x), MathError::None}; }

MathResult logarithm(long double x) {
    if (x < 0) return {0, MathError::Domain};
    if (x == 0) return {0, MathError::Singularity};
    return {std::log(x), MathError::None};
}

MathResult exponential(long double x) {
    // The same exemption as in power: the exponential of infinity is infinity, not an overflow.
    if (!std::isfinite(x)) return {std::exp(x), MathError::None};
    return judged(std::exp(x));
}

}  // namespace basrun::numeric
