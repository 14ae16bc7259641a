// Expressions, by precedence levels from a table, and the name and label references
// statements share.

#include <array>
#include <utility>

#include "compiler/builtins.h"
#include "compiler/parser.h"

namespace basrun::compiler {

namespace {

struct OperatorEntry {
    // Null in the unused slots of a level, which the search in parse_binary_level has to skip.
    const char* text;  // symbol or keyword
    BinaryOperator op;
};

// Binary levels from the loosest. NOT sits between AND and the relations; unary minus between
// the multiplicative operators and ^ (parse_not, parse_negation and parse_power).
constexpr int NOT_LEVEL = 5;
// A row's index is its level: IMP is 0, AND is 4, the relations are 6, and * and / are 10. The
// empty row holds the place of NOT, so a row added or removed before it must also change
// NOT_LEVEL. The relations need all six slots, which sets the row width.
constexpr std::array<std::array<OperatorEntry, 6>, 11> LEVELS{{
    {{{"IMP", BinaryOperator::Imp}}},
    {{{"EQV", BinaryOperator::Eqv}}},
    {{{"XOR", BinaryOperator::Xor}}},
    {{{"OR", BinaryOperator::Or}}},
    {{{"AND", BinaryOperator::And}}},
    {},  // NOT
    {{{"=", BinaryOperator::Equal},
      {"<>", BinaryOperator::NotEqual},
      {"<", BinaryOperator::Less},
      {">", BinaryOperator::Greater},
      {"<=", BinaryOperator::LessEqual},
      {">=", BinaryOperator::GreaterEqual}}},
    {{{"+", BinaryOperator::Add}, {"-", BinaryOperator::Subtract}}},
    {{{"MOD", BinaryOperator::Modulo}}},
    {{{"\\", BinaryOperator::IntegerDivide}}},
    {{{"*", BinaryOperator::Multiply}, {"/", BinaryOperator::Divide}}},
}};
// One past the last row, 11 for this table, so it follows by itself when rows are added.
constexpr int NEGATION_LEVEL = static_cast<int>(LEVELS.size());

ExpressionPointer make_expression(Position position) {
    auto expression = std::make_unique<Expression>();
    expression->position = position;
    return expression;
}

// Keeps recursion bounded on hostile input such as ten thousand "(".
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    // Lowering the count in the destructor covers every return path, including the early ones
    // after an error.
    ~DepthGuard() { --m_depth; }
    // A copy would lower the same counter a second time when it is destroyed.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

}  // namespace

ExpressionPointer Parser::make_error_expression(Position position) {
    auto expression = make_expression(position);
    expression->node = NumberLiteral{};
    expression->type = INTEGER_TYPE;
    return expression;
}

// Bounds long chains, which the depth limit does not notice: 1 + 1 + 1 is read by a loop, without
// deeper recursion, yet each operator makes the tree one node deeper. On false the error has been
// reported and the statement skipped, and callers return the left side built so far.
bool Parser::count_operator(Position position) {
    if (++m_operator_count <= MAXIMUM_OPERATORS) return true;
    error(position, "expression too complex");
    skip_to_statement_end();
    return false;
}

ExpressionPointer Parser::parse_expression() {
    // Parentheses, arguments and subscripts all come back through this method, so the count
    // follows their nesting.
    DepthGuard guard(m_expression_depth);
    if (m_expression_depth > MAXIMUM_EXPRESSION_DEPTH) {
        error(current().position, "expression too complex");
        skip_to_statement_end();
        return make_error_expression(current().position);
    }
    return parse_binary_level(0);
}

// Reads operands one level tighter and joins them in a loop. In 1 + 2 * 3, level 7 reads 1, sees
// the plus and asks level 8 for the right side, which comes back as 2 * 3.
ExpressionPointer Parser::parse_binary_level(int level) {
    if (level == NOT_LEVEL) return parse_not();
    if (level == NEGATION_LEVEL) return parse_negation();
    auto left = parse_binary_level(level + 1);
    for (;;) {
        const auto& token = current();
        // The kind is tested before the text, so that a string literal holding "+" is not taken
        // for an operator.
        if (token.kind != TokenKind::Symbol && token.kind != TokenKind::Keyword) return left;
        const OperatorEntry* found = nullptr;
        for (const auto& entry : LEVELS[static_cast<std::size_t>(level)])
            if (entry.text != nullptr && token.text == entry.text) found = &entry;
        if (found == nullptr) return left;
        const auto position = token.position;
        advance();
        if (!count_operator(position)) return left;
        // Asking for the next tighter level makes equal operators group to the left: in 8 - 3 - 2
        // the right side is just 3, the loop then meets the second minus, and the result is (8 -
        // 3) - 2 = 3.
        auto right = parse_binary_level(level + 1);
        auto binary = make_expression(position);
        binary->node = Binary{found->op, std::move(left), std::move(right), {}};
        left = std::move(binary);
    }
}

ExpressionPointer Parser::parse_not() {
    if (current().is_keyword("NOT")) {
        const auto position = current().position;
        advance();
        // A run such as NOT NOT NOT recurses here without passing through parse_expression, so it
        // needs its own guard.
        DepthGuard guard(m_expression_depth);
        if (m_expression_depth > MAXIMUM_EXPRESSION_DEPTH) {
            error(position, "expression too complex");
            skip_to_statement_end();
            return make_error_expression(position);
        }
        auto unary = make_expression(position);
        // The operand may be another NOT or a whole relation, but not an AND: NOT a = b means NOT
        // (a = b), while NOT a AND b means (NOT a) AND b.
        unary->node = Unary{UnaryOperator::Not, parse_not()};
        return unary;
    }
    return parse_binary_level(NOT_LEVEL + 1);
}

ExpressionPointer Parser::parse_negation() {
    const auto& token = current();
    if (token.is_symbol("-") || token.is_symbol("+")) {
        const auto position = token.position;
        // Noted before advance, since token refers to the current token.
        const bool negate = token.is_symbol("-");
        advance();
        DepthGuard guard(m_expression_depth);
        if (m_expression_depth > MAXIMUM_EXPRESSION_DEPTH) {
            error(position, "expression too complex");
            skip_to_statement_end();
            return make_error_expression(position);
        }
        // The operand goes down to parse_power, so the sign applies after the power: -2 ^ 2 is -(2
        // ^ 2) = -4. Repeated signs recurse, which is why the guard stands above.
        auto operand = parse_negation();
        // A plus sign leaves no node in the tree.
        if (!negate) return operand;
        auto unary = make_expression(position);
        unary->node = Unary{UnaryOperator::Negate, std::move(operand)};
        return unary;
    }
    return parse_power();
}

// ^ is left-associative; its right operand may carry its own sign: 2 ^ -1.
ExpressionPointer Parser::parse_power() {
    // Without signs each right operand is one atom, so 2 ^ 3 ^ 2 groups as (2 ^ 3) ^ 2 = 64.
    auto left = parse_atom();
    while (current().is_symbol("^")) {
        const auto position = current().position;
        advance();
        if (!count_operator(position)) return left;
        ExpressionPointer right;
        // A signed right operand goes through parse_negation, which returns to parse_power and
        // takes the powers after it as well: 2 ^ -3 ^ 2 is read as 2 ^ (-(3 ^ 2)).
        if (current().is_symbol("-") || current().is_symbol("+"))
            right = parse_negation();
        else
            right = parse_atom();
        auto binary = make_expression(position);
        binary->node = Binary{BinaryOperator::Power, std::move(left), std::move(right), {}};
        left = std::move(binary);
    }
    return left;
}

ExpressionPointer Parser::parse_atom() {
    const auto& token = current();
    const auto position = token.position;
    switch (token.kind) {
        case TokenKind::Number: {
            auto expression = make_expression(position);
            expression->node = NumberLiteral{token.integer_value, token.real_value};
            expression->type = Type{token.number_type};
            advance();
            return expression;
        }
        case TokenKind::String: {
            auto expression = make_expression(position);
            expression->node = StringLiteral{token.text};
            expression->type = STRING_TYPE;
            advance();
            return expression;
        }
        case TokenKind::Identifier: return parse_name_reference();
        case TokenKind::Symbol:
            if (token.text == "(") {
                advance();
                auto inner = parse_expression();
                expect_symbol(")");
                // Parentheses add no node of their own; the mark on the inner expression is what
                // still tells (x) from x.
                inner->grouping = Grouping::Parenthesized;
                return inner;
            }
            break;
        case TokenKind::Keyword:
            // NOT where only a relation's operand is expected: "x = NOT y".
            if (token.text == "NOT") return parse_not();
            // A statement's keyword that also names a function: SCREEN(row, column).
            if (is_builtin_name(token.text) && peek(1).is_symbol("(")) return parse_name_reference();
            break;
        default: break;
    }
    // Reached when no case above returned: the token cannot begin an expression, and the caller
    // gets the placeholder literal.
    error_expected_name("expected an expression");
    return make_error_expression(position);
}

// Array elements and function calls look alike here, so both become a name with arguments and the
// parser does not decide between them.
ExpressionPointer Parser::parse_name_reference() {
    const auto& token = current();
    auto expression = make_expression(token.position);
    NameReference reference;
    reference.name = token.text;
    reference.suffix = token.suffix;
    advance();
    if (current().is_symbol("(")) {
        advance();
        // Set even when the list is empty, so that F() stays different from F.
        reference.has_parentheses = true;
        DepthGuard guard(m_expression_depth);
        if (!current().is_symbol(")"))
            reference.arguments = parse_expression_list(reference.name == "INPUT" && reference.suffix == '$');
        expect_symbol(")");
    }
    // Reads fields after a subscript, as in a(1).b. A dotted name without parentheses arrives as
    // one token and is not split here.
    while (current().is_symbol(".") && peek(1).kind == TokenKind::Identifier) {
        advance();
        // The lexer keeps dots inside names, so ".b.c" arrives as one name.
        std::string path = current().text;
        // For "b.c" the first search finds the dot at 1, adds "b" and sets start to 2; the next
        // finds none, and "c" is added after the loop.
        std::size_t start = 0;
        for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
            reference.fields.push_back(path.substr(start, dot - start));
        reference.fields.push_back(path.substr(start));
        advance();
    }
    expression->node = std::move(reference);
    return expression;
}

// Needs at least one expression, so a caller that allows an empty list has to test for the closing
// parenthesis first.
std::vector<ExpressionPointer> Parser::parse_expression_list(bool file_number_after_first) {
    std::vector<ExpressionPointer> list;
    list.push_back(parse_expression());
    while (accept_symbol(",")) {
        // INPUT$(n, #f)
        if (file_number_after_first && list.size() == 1) accept_symbol("#");
        list.push_back(parse_expression());
    }
    return list;
}

// name [ ( ... ) ] { . field } =   -- scanned without consuming anything.
bool Parser::looks_like_assignment() const {
    // Offset 0 is the name itself, so the scan begins at the token after it.
    std::size_t ahead = 1;
    if (peek(ahead).is_symbol("(")) {
        int depth = 0;
        for (;; ++ahead) {
            const auto& token = peek(ahead);
            // An unclosed parenthesis ends the scan at the line's end, so it cannot run on into
            // the next statement.
            if (token.kind == TokenKind::EndOfLine || token.kind == TokenKind::EndOfFile) return false;
            if (token.is_symbol("("))
                ++depth;
            else if (token.is_symbol(")") && --depth == 0)
                break;
        }
        // Steps past the closing parenthesis that brought the depth to 0. In a(1, b(2)) = 3 the
        // loop stops at token 8, and token 9 is the equals sign.
        ++ahead;
    }
    while (peek(ahead).is_symbol(".") && peek(ahead + 1).kind == TokenKind::Identifier) ahead += 2;
    return peek(ahead).is_symbol("=");
}

// Line numbers and labels both come back as text with a position, so the two are handled alike
// from here on. Whether the target exists is not checked here.
std::optional<LabelReference> Parser::parse_label_reference() {
    const auto& token = current();
    if ((token.kind == TokenKind::Number && token.plain_digits) ||
        (token.kind == TokenKind::Identifier && token.suffix == '\0')) {
        LabelReference reference{token.position, token.text};
        advance();
        return reference;
    }
    error_here("expected a line number or label");
    return std::nullopt;
}

}  // namespace basrun::compiler
