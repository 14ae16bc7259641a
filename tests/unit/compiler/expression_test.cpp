/*
 * Checks how the front end reads expressions, using two tables of source text and expected tree
 * text. The Precedence cases are only parsed, so their trees show how operators group, without
 * types. The Promotion cases go through the whole front end, and their trees show each node's type
 * and the conversions inserted around operands. Both wrap the expression in a PRINT statement to
 * make a complete program, which also shifts the columns in error messages.
 */
#include <gtest/gtest.h>

#include "compiler/front_end.h"
#include "compiler/tree_printer.h"
#include "front_end_test_support.h"

namespace basrun::compiler {
namespace {

// One table row for either suite. expected holds an untyped tree for Precedence, and a typed tree
// or an error message for Promotion.
struct ExpressionCase {
    const char* expression;
    const char* expected;
};

// The expression as the one item of a PRINT statement, parsed only.
std::string parsed(const std::string& expression) { return testing::parse_to_text("PRINT " + expression); }

class Precedence : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Precedence, GroupsOperators) {
    // The printed statement includes the PRINT node, so the expected expression is wrapped in it
    // here and the table rows stay short.
    EXPECT_EQ(parsed(GetParam().expression), std::string("(print ") + GetParam().expected + ")");
}

// Names print in upper case. Repeated operators group from the left, even for powers: 2 ^ 3 ^ 2 is
// (2 ^ 3) ^ 2 = 64, not 512. A minus sign binds less tightly than ^ on its right, so -2 ^ 2 is -4,
// yet it may directly follow an operator, as in 2 ^ -1. NOT binds less tightly than a comparison
// but more tightly than AND.
INSTANTIATE_TEST_SUITE_P(
    Table, Precedence,
    ::testing::Values(
        ExpressionCase{"2 ^ 3 ^ 2", "(^ (^ 2 3) 2)"}, ExpressionCase{"-2 ^ 2", "(neg (^ 2 2))"},
        ExpressionCase{"2 ^ -1", "(^ 2 (neg 1))"}, ExpressionCase{"-a * b", "(* (neg A) B)"},
        ExpressionCase{"a * -b", "(* A (neg B))"}, ExpressionCase{"a + b * c", "(+ A (* B C))"},
        ExpressionCase{"a * b / c", "(/ (* A B) C)"}, ExpressionCase{"a / b \\ c", "(\\ (/ A B) C)"},
        ExpressionCase{"a \\ b MOD c", "(MOD (\\ A B) C)"}, ExpressionCase{"a MOD b + c", "(+ (MOD A B) C)"},
        ExpressionCase{"a - b - c", "(- (- A B) C)"}, ExpressionCase{"a + b = c", "(= (+ A B) C)"},
        ExpressionCase{"a < b <> c", "(<> (< A B) C)"}, ExpressionCase{"a = b AND c", "(AND (= A B) C)"},
        ExpressionCase{"NOT a = b", "(not (= A B))"}, ExpressionCase{"NOT a AND b", "(AND (not A) B)"},
        ExpressionCase{"a AND b OR c", "(OR (AND A B) C)"}, ExpressionCase{"a OR b XOR c", "(XOR (OR A B) C)"},
        ExpressionCase{"a XOR b EQV c", "(EQV (XOR A B) C)"}, ExpressionCase{"a EQV b IMP c", "(IMP (EQV A B) C)"},
        ExpressionCase{"a IMP b IMP c", "(IMP (IMP A B) C)"}, ExpressionCase{"(a OR b) AND c", "(AND (OR A B) C)"},
        ExpressionCase{"x = NOT y", "(= X (not Y))"}, ExpressionCase{"a$ + \"b\" < c$", "(< (+ A$ \"b\") C$)"}));

// The checked expression with each node's type, given I% L& S! D# and T$ variables.
std::string typed(const std::string& expression) {
    // The variables need no declarations because their suffixes give the types, and an empty
    // IncludeReader is enough for a line that includes nothing.
    auto result = compile_front("PRINT " + expression, "t.bas", IncludeReader{});
    // A failed compile yields its first message as the result, which lets error cases share the
    // table with the typed trees.
    if (!result.succeeded()) return result.messages().front();
    // The program has one statement with one item, so the front of each list is the expression
    // under test; std::get would throw if that statement were not a PRINT.
    const auto& print = std::get<PrintStatement>(result.program.body.front().node);
    return print_expression(*print.items.front().value, PrintTypes::Yes);
}

class Promotion : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(Promotion, TypesAndConvertsOperands) {
    EXPECT_EQ(typed(GetParam().expression), GetParam().expected) << GetParam().expression;
}

// Mixed operands are converted to the wider type, and a conversion appears as cvt. Division and
// powers work in at least SINGLE, so i% / i% converts both sides, while \, MOD and the logical
// operators work on whole numbers and turn a SINGLE or DOUBLE into LONG. Comparisons convert their
// operands too but yield INTEGER. In the error rows the expression starts at column 7 after "PRINT
// ": t$ + 1 is reported at its operator, column 10, and -t$ at its operand, column 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Promotion,
    ::testing::Values(
        ExpressionCase{"i% + i%", "(+ I%:INTEGER I%:INTEGER):INTEGER"},
        ExpressionCase{"i% + l&", "(+ (cvt I%:INTEGER):LONG L&:LONG):LONG"},
        ExpressionCase{"l& * s!", "(* (cvt L&:LONG):SINGLE S!:SINGLE):SINGLE"},
        ExpressionCase{"s! - d#", "(- (cvt S!:SINGLE):DOUBLE D#:DOUBLE):DOUBLE"},
        ExpressionCase{"i% / i%", "(/ (cvt I%:INTEGER):SINGLE (cvt I%:INTEGER):SINGLE):SINGLE"},
        ExpressionCase{"d# / i%", "(/ D#:DOUBLE (cvt I%:INTEGER):DOUBLE):DOUBLE"},
        ExpressionCase{"i% ^ 2", "(^ (cvt I%:INTEGER):SINGLE (cvt 2:INTEGER):SINGLE):SINGLE"},
        ExpressionCase{"i% \\ i%", "(\\ I%:INTEGER I%:INTEGER):INTEGER"},
        ExpressionCase{"s! \\ i%", "(\\ (cvt S!:SINGLE):LONG (cvt I%:INTEGER):LONG):LONG"},
        ExpressionCase{"i% MOD l&", "(MOD (cvt I%:INTEGER):LONG L&:LONG):LONG"},
        ExpressionCase{"i% AND 1", "(AND I%:INTEGER 1:INTEGER):INTEGER"},
        ExpressionCase{"s! OR i%", "(OR (cvt S!:SINGLE):LONG (cvt I%:INTEGER):LONG):LONG"},
        ExpressionCase{"NOT i%", "(not I%:INTEGER):INTEGER"},
        ExpressionCase{"NOT d#", "(not (cvt D#:DOUBLE):LONG):LONG"}, ExpressionCase{"-l&", "(neg L&:LONG):LONG"},
        ExpressionCase{"i% < d#", "(< (cvt I%:INTEGER):DOUBLE D#:DOUBLE):INTEGER"},
        ExpressionCase{"t$ + \"x\"", "(+ T$:STRING \"x\":STRING):STRING"},
        ExpressionCase{"t$ >= \"x\"", "(>= T$:STRING \"x\":STRING):INTEGER"},
        ExpressionCase{"1.5 + 1#", "(+ (cvt 1.5:SINGLE):DOUBLE 1:DOUBLE):DOUBLE"},
        ExpressionCase{"CINT(s!) + CLNG(i%)", "(+ (cvt (CINT S!:SINGLE):INTEGER):LONG (CLNG I%:INTEGER):LONG):LONG"},
        ExpressionCase{"ABS(i%) + SGN(d#)", "(+ (ABS I%:INTEGER):INTEGER (SGN D#:DOUBLE):INTEGER):INTEGER"},
        ExpressionCase{"SQR(i%)", "(SQR (cvt I%:INTEGER):SINGLE):SINGLE"},
        ExpressionCase{"INT(d#) + FIX(s!)", "(+ (INT D#:DOUBLE):DOUBLE (cvt (FIX S!:SINGLE):SINGLE):DOUBLE):DOUBLE"},
        ExpressionCase{"CSNG(d#) * CDBL(i%)",
                       "(* (cvt (CSNG D#:DOUBLE):SINGLE):DOUBLE (CDBL I%:INTEGER):DOUBLE):DOUBLE"},
        ExpressionCase{"LEN(t$) + ASC(t$)", "(+ (LEN T$:STRING):INTEGER (ASC T$:STRING):INTEGER):INTEGER"},
        ExpressionCase{"CHR$(s!)", "(CHR$ (cvt S!:SINGLE):INTEGER):STRING"},
        ExpressionCase{"ERR + ERL", "(+ (cvt ERR:INTEGER):LONG ERL:LONG):LONG"},
        ExpressionCase{"t$ + 1", "t.bas:1:10: Type mismatch"}, ExpressionCase{"-t$", "t.bas:1:8: Type mismatch"},
        ExpressionCase{"t$ AND 1", "t.bas:1:10: Type mismatch"}));

}  // namespace
}  // namespace basrun::compiler
