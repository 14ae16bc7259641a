#pragma once
// Compile-time values: folding of constant expressions (CONST, STRING * n, array bounds).

#include <cstdint>
#include <optional>
#include <string>

#include "compiler/syntax_tree.h"

namespace basrun::compiler {

struct ConstantValue {
    Type type;
    std::int64_t integer = 0;  // INTEGER and LONG
    double real = 0.0;         // SINGLE and DOUBLE; also the integer's value
    std::string text;          // STRING
};

enum class FoldError { None, NotConstant, Overflow, DivisionByZero, IllegalFunctionCall };

struct FoldResult {
    std::optional<ConstantValue> value;
    FoldError error = FoldError::None;
};

// Folds a checked expression made of literals, operators and conversions.
FoldResult fold_constant(const Expression& expression);

// The value converted to a numeric type, as assignment converts it (round half to even for the
// integer types); Overflow when it does not fit.
FoldResult convert_constant(const ConstantValue& value, Type target);

// A literal expression node for the value.
ExpressionPointer make_literal(const ConstantValue& value, Position position);

}  // namespace basrun::compiler
