/*
 * Folds checked expression trees into constants, or gives the reason they cannot be folded.
 * fold_constant recurses through literals, conversions and operators, handing operators with two
 * operands to fold_binary, and a failure below comes back up unchanged. Computed numbers pass
 * through integer_value or real_value, which hold them to the range of the result type. An integer
 * constant carries its value in both the integer and the real field, because comparisons and
 * conversions read the real one.
 */
#include "compiler/constant_value.h"

#include <cmath>
#include <limits>

namespace basrun::compiler {

namespace {

// The negative side reaches one further, so the range checks use -limit - 1: -32768 fits an
// INTEGER, 32768 does not.
constexpr double INTEGER_LIMIT = 32767.0;
constexpr double LONG_LIMIT = 2147483647.0;

FoldResult failure(FoldError error) { return {std::nullopt, error}; }

// Callers compute in 64 bits and the range is tested afterwards: 200 * 200 as INTEGER gives 40000
// here, above 32767, so Overflow.
FoldResult integer_value(Type type, std::int64_t value) {
    const double limit = type.kind == TypeKind::Integer ? INTEGER_LIMIT : LONG_LIMIT;
    if (static_cast<double>(value) > limit || static_cast<double>(value) < -limit - 1)
        return failure(FoldError::Overflow);
    return {ConstantValue{type, value, static_cast<double>(value), {}}, FoldError::None};
}

// NaN and infinity count as Overflow too, as when pow gets a negative base with a fractional
// exponent.
FoldResult real_value(Type type, double value) {
    const double limit = type.kind == TypeKind::Single ? static_cast<double>(std::numeric_limits<float>::max())
                                                       : std::numeric_limits<double>::max();
    if (!std::isfinite(value) || std::fabs(value) > limit) return failure(FoldError::Overflow);
    // Rounds to float precision so that later folding sees what a SINGLE can hold. The range check
    // must come first, since a double beyond float's range has no defined conversion.
    if (type.kind == TypeKind::Single) value = static_cast<double>(static_cast<float>(value));
    return {ConstantValue{type, 0, value, {}}, FoldError::None};
}

// True is -1, all bits set, so that the bitwise NOT of true is 0, which is false.
FoldResult truth(bool value) { return integer_value(INTEGER_TYPE, value ? -1 : 0); }

FoldResult fold_binary(const Binary& binary, Type result) {
    // Both operands must fold, even where one would decide the result; if both fail, the left
    // one's error is reported.
    auto left = fold_constant(*binary.left);
    if (!left.value) return left;
    auto right = fold_constant(*binary.right);
    if (!right.value) return right;
    const auto& a = *left.value;
    const auto& b = *right.value;
    const auto op = binary.op;
    if (is_string(a.type)) {
        switch (op) {
            case BinaryOperator::Add: return {ConstantValue{STRING_TYPE, 0, 0, a.text + b.text}, FoldError::None};
            case BinaryOperator::Equal: return truth(a.text == b.text);
            case BinaryOperator::NotEqual: return truth(a.text != b.text);
            case BinaryOperator::Less: return truth(a.text < b.text);
            case BinaryOperator::Greater: return truth(a.text > b.text);
            case BinaryOperator::LessEqual: return truth(a.text <= b.text);
            case BinaryOperator::GreaterEqual: return truth(a.text >= b.text);
            default: return failure(FoldError::NotConstant);
        }
    }
    // The operand type, not the result type, picks the arithmetic. A real constant has 0 in its
    // integer field, so integer division, MOD and the bitwise operators need operands already
    // converted to an integer type.
    const bool integral = is_integral(binary.operand_type);
    const std::int64_t x = a.integer;
    const std::int64_t y = b.integer;
    const double p = a.real;
    const double q = b.real;
    switch (op) {
        case BinaryOperator::Power: return real_value(result, std::pow(p, q));
        case BinaryOperator::Multiply: return integral ? integer_value(result, x * y) : real_value(result, p * q);
        case BinaryOperator::Add: return integral ? integer_value(result, x + y) : real_value(result, p + q);
        case BinaryOperator::Subtract: return integral ? integer_value(result, x - y) : real_value(result, p - q);
        case BinaryOperator::Divide:
            // Tested before dividing, as the infinity would otherwise be reported as Overflow.
            if (q == 0) return failure(FoldError::DivisionByZero);
            return real_value(result, p / q);
        case BinaryOperator::IntegerDivide:
            if (y == 0) return failure(FoldError::DivisionByZero);
            // Truncates toward zero, and the remainder takes the dividend's sign: -7 and 2 give -3
            // and -1. -32768 by -1 gives 32768, which overflows an INTEGER.
            return integer_value(result, x / y);
        case BinaryOperator::Modulo:
            if (y == 0) return failure(FoldError::DivisionByZero);
            return integer_value(result, x % y);
        // Comparing the real fields serves integers as well, since a double holds each LONG
        // exactly.
        case BinaryOperator::Equal: return truth(p == q);
        case BinaryOperator::NotEqual: return truth(p != q);
        case BinaryOperator::Less: return truth(p < q);
        case BinaryOperator::Greater: return truth(p > q);
        case BinaryOperator::LessEqual: return truth(p <= q);
        case BinaryOperator::GreaterEqual: return truth(p >= q);
        case BinaryOperator::And: return integer_value(result, x & y);
        case BinaryOperator::Or: return integer_value(result, x | y);
        case BinaryOperator::Xor: return integer_value(result, x ^ y);
        case BinaryOperator::Eqv: return integer_value(result, ~(x ^ y));
        case BinaryOperator::Imp: return integer_value(result, ~x | y);
    }
    return failure(FoldError::NotConstant);
}

}  // namespace

FoldResult convert_constant(const ConstantValue& value, Type target) {
    // A string passes to a string target unchanged, keeping its own type; mixing string and number
    // does not fold.
    if (is_string(target) || is_string(value.type))
        return is_string(target) == is_string(value.type) ? FoldResult{value, FoldError::None}
                                                          : failure(FoldError::NotConstant);
    if (is_integral(target)) {
        const double rounded = std::nearbyint(value.real);  // the default rounding: half to even
        const double limit = target.kind == TypeKind::Integer ? INTEGER_LIMIT : LONG_LIMIT;
        // The range is tested after rounding, so 32767.4 fits an INTEGER and 32767.5, rounded to
        // 32768, does not. Written as a negation, the test also rejects NaN before the cast.
        if (!(rounded <= limit && rounded >= -limit - 1)) return failure(FoldError::Overflow);
        return integer_value(target, static_cast<std::int64_t>(rounded));
    }
    return real_value(target, value.real);
}

FoldResult fold_constant(const Expression& expression) {
    if (const auto* literal = std::get_if<NumberLiteral>(&expression.node)) {
        ConstantValue value{expression.type, literal->integer, literal->real, {}};
        // Fills the real field from the integer, whatever the literal held there.
        if (is_integral(expression.type)) value.real = static_cast<double>(literal->integer);
        return {value, FoldError::None};
    }
    if (const auto* literal = std::get_if<StringLiteral>(&expression.node))
        return {ConstantValue{STRING_TYPE, 0, 0, literal->value}, FoldError::None};
    if (const auto* conversion = std::get_if<Conversion>(&expression.node)) {
        auto inner = fold_constant(*conversion->operand);
        return inner.value ? convert_constant(*inner.value, expression.type) : inner;
    }
    if (const auto* unary = std::get_if<Unary>(&expression.node)) {
        auto inner = fold_constant(*unary->operand);
        if (!inner.value) return inner;
        const auto& value = *inner.value;
        if (unary->op == UnaryOperator::Not) return integer_value(expression.type, ~value.integer);
        // Negation can overflow: -32768 as INTEGER becomes 32768.
        return is_integral(expression.type) ? integer_value(expression.type, -value.integer)
                                            : real_value(expression.type, -value.real);
    }
    if (const auto* binary = std::get_if<Binary>(&expression.node)) return fold_binary(*binary, expression.type);
    return failure(FoldError::NotConstant);
}

// Folding the new node gives the same value and type back, so it can stand in for the folded
// expression.
ExpressionPointer make_literal(const ConstantValue& value, Position position) {
    auto expression = std::make_unique<Expression>();
    expression->position = position;
    expression->type = value.type;
    if (is_string(value.type))
        expression->node = StringLiteral{value.text};
    else
        expression->node = NumberLiteral{value.integer, value.real};
    return expression;
}

}  // namespace basrun::compiler
