#include "numeric/math_functions.h"

#include <cmath>

#include "core/basic_error.h"

namespace basrun::numeric {

namespace {

struct ErrorMapping {
    MathError error;
    uint16_t basic_error;
};
constexpr ErrorMapping ERROR_MAPPING[] = {
    {MathError::None, 0},
    {MathError::Domain, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::Singularity, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::Overflow, abi::error::OVERFLOW},
    {MathError::Underflow, 0},
    {MathError::TotalLoss, abi::error::ILLEGAL_FUNCTION_CALL},
    {MathError::PartialLoss, 0},
};

bool is_whole(long double value) { return std::isfinite(value) && std::trunc(value) == value; }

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
    if (std::isnan(x) || std::isnan(y)) return {std::pow(x, y), MathError::None};
    if (x < 0 && !is_whole(y)) return {0, MathError::Domain};
    if (x == 0 && y < 0) return {0, MathError::Singularity};
    const long double result = std::pow(x, y);
    const bool finite_operands = std::isfinite(x) && std::isfinite(y);
    if (finite_operands && std::isinf(result)) return {0, MathError::Overflow};
    // A non-zero base whose power vanished has underflowed; the 0 stands.
    if (finite_operands && result == 0 && x != 0) return {0, MathError::Underflow};
    return {result, MathError::None};
}

}  // namespace basrun::numeric
