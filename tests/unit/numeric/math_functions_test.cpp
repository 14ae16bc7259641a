/*
 * Checks the math functions directly in extended precision, where a call returns a value together
 * with the kind of failure, and then a runtime routine from inside a generated program. The direct
 * tests go through tables of arguments placed on both sides of a limit, so a limit that moves past
 * one of them fails a row. The last test needs a running program because the state of its FP stack
 * shows only through the error text it prints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "abi/routines.h"
#include "core/runtime.h"
#include "numeric/math_functions.h"
#include "platform/cpu/assembler.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using numeric::MathError;
using numeric::MathResult;
namespace routine = basrun::abi::routine;

namespace {

constexpr long double INF = std::numeric_limits<long double>::infinity();

// Each function's failures at the edges of its arguments, and the value that stands.
TEST(MathFunctions, ClassifyTheirFailures) {
    struct Case {
        const char* name;
        MathResult (*function)(long double);
        long double x;
        MathError error;
        long double value;
    };
    const long double nan = std::nanl("");
    // PartialLoss keeps the computed sine, while TotalLoss leaves 0. For EXP, e^709 is about
    // 8.2e307 and fits a DOUBLE, but e^710, about 2.2e308, passes its maximum of 1.8e308. At the
    // other end e^-708 is about 3.3e-308, and e^-709, about 1.2e-308, falls below the smallest
    // normal DOUBLE, 2.2e-308.
    const Case cases[] = {
        {"SIN", numeric::sine, 0, MathError::None, 0},
        {"SIN", numeric::sine, 0x1p32L - 1, MathError::None, std::sin(0x1p32L - 1)},
        {"SIN", numeric::sine, 0x1p32L, MathError::PartialLoss, std::sin(0x1p32L)},
        {"SIN", numeric::sine, -0x1p62L, MathError::PartialLoss, std::sin(-0x1p62L)},
        {"SIN", numeric::sine, 0x1p63L, MathError::TotalLoss, 0},
        {"COS", numeric::cosine, -0x1p63L, MathError::TotalLoss, 0},
        {"TAN", numeric::tangent, 1e30L, MathError::TotalLoss, 0},
        {"TAN", numeric::tangent, INF, MathError::Domain, 0},
        {"SIN", numeric::sine, nan, MathError::None, nan},
        {"SIN", numeric::sine, 1e-320L, MathError::Underflow, 0},
        {"ATN", numeric::arc_tangent, -INF, MathError::None, -std::atan(INF)},
        {"ATN", numeric::arc_tangent, 1e4000L, MathError::None, std::atan(1e4000L)},
        {"LOG", numeric::logarithm, 0, MathError::Singularity, 0},
        {"LOG", numeric::logarithm, -0.0L, MathError::Singularity, 0},
        {"LOG", numeric::logarithm, -1e-30L, MathError::Domain, 0},
        {"LOG", numeric::logarithm, -INF, MathError::Domain, 0},
        {"LOG", numeric::logarithm, 1e-4000L, MathError::None, std::log(1e-4000L)},
        {"LOG", numeric::logarithm, INF, MathError::None, INF},
        // EXP is judged against DOUBLE, though the FPU holds more.
        {"EXP", numeric::exponential, 709, MathError::None, std::exp(709.0L)},
        {"EXP", numeric::exponential, 710, MathError::Overflow, 0},
        {"EXP", numeric::exponential, -708, MathError::None, std::exp(-708.0L)},
        {"EXP", numeric::exponential, -709, MathError::Underflow, 0},
        {"EXP", numeric::exponential, -INF, MathError::None, 0},
        {"EXP", numeric::exponential, INF, MathError::None, INF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(double(c.x)) + ")");
        const MathResult result = c.function(c.x);
        EXPECT_EQ(int(result.error), int(c.error));
        // A NaN equals nothing, and a relative error cannot be formed for infinity or zero, so
        // these are compared apart. The bound of 1e-18 is about nine steps of extended precision
        // near 1, far finer than a DOUBLE could meet.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(result.value));
        else if (std::isinf(c.value) || c.value == 0)
            EXPECT_EQ(result.value, c.value);
        else
            EXPECT_LE(std::fabs(result.value / c.value - 1), 1e-18L) << double(result.value);
    }
}

TEST(MathFunctions, PowerIsJudgedAgainstDouble) {
    struct Case {
        long double x, y;
        MathError error;
    };
    // 10^-308.5 is about 3.2e-309, which a DOUBLE could still hold as a denormal, so underflow
    // begins at the smallest normal value.
    const Case cases[] = {
        {10, 308, MathError::None},          {10, 309, MathError::Overflow},  {10, -307, MathError::None},
        {10, -308.5L, MathError::Underflow}, {-10, 309, MathError::Overflow}, {-0.0L, -1, MathError::Singularity},
        {-1, 0.5L, MathError::Domain},       {-2, 3, MathError::None},        {INF, 2, MathError::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(numeric::power(c.x, c.y).error), int(c.error)) << double(c.x) << " ^ " << double(c.y);
}

// The floating-point reset empties the FP stack and brings back the control setting, under
// which an empty register read traps as error 5.
TEST(FloatReset, EmptiesTheStackAndTrapsAgain) {
    auto program = run_main([](ModuleCode& m) {
        // Without the reset the addition would find 1 and 2 and store 3 with no message.
        m.a().fldi(1).fldi(2);
        m.call(routine::FLOAT_RESET);
        m.a().fadd().fstd_abs(0x0E00);
        m.call(routine::END);
    });
    EXPECT_NE(program->output.find("Illegal function call"), std::string::npos) << program->output;
}

}  // namespace
