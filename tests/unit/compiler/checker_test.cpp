/*
 * Compiles short BASIC programs with the front end and compares the complete text of its
 * diagnostics with what is expected. One table holds programs with errors, a second holds programs
 * that must give no message, and a last test tries both sides of the limit on ON targets. All of
 * them go through messages(), so wording, position and order are checked together.
 */
#include <gtest/gtest.h>

#include "compiler/front_end.h"
#include "compiler/tree_printer.h"

namespace basrun::compiler {
namespace {

// Joins the diagnostics with newlines between them and none at the end: two messages give "A\nB",
// and a clean program gives an empty string. The file name passed in, t.bas, is the prefix each
// expected line must carry.
std::string messages(std::string_view source) {
    std::string text;
    for (const auto& line : compile_front(source, "t.bas", IncludeReader{}).messages())
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Source, and every diagnostic of the run as "file:line:column: message" lines.
struct CheckCase {
    // Statements are split by \n, and lines and columns count from 1: in "DIM a(x$)" the x$ stands
    // at column 7.
    const char* source;
    // Several messages go into one string, separated by \n in the order reported. The case with
    // four faulty lines shows that checking goes on after an error.
    const char* expected;
};

// Adds nothing to the base but the parameter type; a fixture of its own lets this table and the
// accepting one carry different parameters.
class CheckerErrors : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckerErrors, ReportsAtExactPositions) {
    // Whole strings are compared, so an extra, missing or reordered diagnostic fails as surely as
    // a wrong column. The source is printed because googletest names the cases only by their index
    // in the table.
    EXPECT_EQ(messages(GetParam().source), GetParam().expected) << GetParam().source;
}

// Positions point at the offending part, not always at the statement: "b$ = \"a\" + 1" is reported
// at column 10, the operator, and "ON 1 GOTO" at column 10, just past its nine characters. User
// names come back in capitals. The array-size cases count from subscript 0 unless a lower bound is
// given: big#(100, 100) is 101 * 101 * 8 = 81608 bytes, rows(65) is 66 * 1000 = 66000, and k(1 TO
// 16385) is 16385 * 4 = 65540, each more than the 65536 of a segment.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckerErrors,
    ::testing::Values(
        CheckCase{"DIM a(x$)", "t.bas:1:7: Type mismatch"}, CheckCase{"DIM a(1 TO 40000)", "t.bas:1:12: Overflow"},
        CheckCase{"SUB s (n%)\nEND SUB\nSUB s (n%)\nEND SUB", "t.bas:3:1: Duplicate definition of S"},
        CheckCase{"DEF FNa (x) = x\nDEF FNa (y) = y", "t.bas:2:1: Duplicate definition of FNA"},
        CheckCase{"b$ = \"a\" + 1", "t.bas:1:10: Type mismatch"}, CheckCase{"a$ = 1", "t.bas:1:6: Type mismatch"},
        CheckCase{"x = \"a\"", "t.bas:1:5: Type mismatch"},
        CheckCase{"IF \"a\" THEN x = 1", "t.bas:1:4: Type mismatch"},
        CheckCase{"GOTO nowhere", "t.bas:1:6: Label not defined: NOWHERE"},
        CheckCase{"ON 1 GOSUB 10, nowhere\n10 RETURN", "t.bas:1:16: Label not defined: NOWHERE"},
        CheckCase{"ON x$ GOTO 10\n10 END", "t.bas:1:4: Type mismatch"},
        // An ON statement names at least one target: its JumpList is never empty.
        CheckCase{"ON 1 GOTO", "t.bas:1:10: expected a line number or label at end of line"},
        CheckCase{"SUB s\nON 1 GOTO 10\nEND SUB\n10 END", "t.bas:2:11: Label not defined: 10"},
        CheckCase{"10 PRINT\n10 PRINT", "t.bas:2:1: Duplicate label 10"},
        CheckCase{"EXIT FOR", "t.bas:1:1: EXIT FOR not within FOR...NEXT"},
        CheckCase{"EXIT DO", "t.bas:1:1: EXIT DO not within DO...LOOP"},
        CheckCase{"EXIT SUB", "t.bas:1:1: EXIT SUB not within SUB"},
        CheckCase{"SUB s\nEXIT FUNCTION\nEND SUB", "t.bas:2:1: EXIT FUNCTION not within FUNCTION"},
        CheckCase{"FUNCTION f\nEXIT DEF\nEND FUNCTION", "t.bas:2:1: EXIT DEF not within DEF FN"},
        CheckCase{"DIM a(10)\nDIM a(5)", "t.bas:2:5: Array already dimensioned: A"},
        CheckCase{"CONST c = x + 1", "t.bas:1:13: Invalid constant"},
        CheckCase{"CONST c = 1\nc = 2", "t.bas:2:1: Duplicate definition: C is a constant"},
        CheckCase{"CONST big% = 40000", "t.bas:1:14: Overflow"},
        CheckCase{"CONST z = 1 \\ 0", "t.bas:1:13: Division by zero"},
        CheckCase{"s 1", "t.bas:1:1: Subprogram not defined: S"},
        CheckCase{"SUB s (a%)\nEND SUB\nCALL s(x!)", "t.bas:3:8: Parameter type mismatch"},
        CheckCase{"SUB s (a%)\nEND SUB\ns 1, 2", "t.bas:3:1: Argument-count mismatch for S"},
        CheckCase{"SUB s (a())\nEND SUB\ns x", "t.bas:3:3: Parameter type mismatch"},
        CheckCase{"SUB s (a() AS INTEGER)\nEND SUB\nDIM w(5)\ns w()", "t.bas:4:3: Parameter type mismatch"},
        CheckCase{"x = LEFT$(\"a\")", "t.bas:1:5: Argument-count mismatch for LEFT$"},
        CheckCase{"x$ = CHR$(\"a\")", "t.bas:1:11: Type mismatch"},
        CheckCase{"x$ = MKS$(\"a\")", "t.bas:1:11: Type mismatch"},
        CheckCase{"x# = CVDMBF(1#)", "t.bas:1:13: Type mismatch"},
        CheckCase{"x$ = MKDMBF$(1, 2)", "t.bas:1:6: Argument-count mismatch for MKDMBF$"},
        CheckCase{"PRINT STICK(0)", "t.bas:1:7: STICK is not supported yet"},
        CheckCase{"FIELD #1, 4 AS n%", "t.bas:1:16: Type mismatch"},
        CheckCase{"DIM f AS STRING * 4\nFIELD #1, 4 AS f", "t.bas:2:16: Type mismatch"},
        CheckCase{"FIELD #1, \"4\" AS a$", "t.bas:1:11: Type mismatch"},
        CheckCase{"GET #1, , 2 + x", "t.bas:1:13: expected a variable"},
        CheckCase{"PUT #1, \"r\", v", "t.bas:1:9: Type mismatch"},
        CheckCase{"LOCK #1, 1 TO \"x\"", "t.bas:1:15: Type mismatch"},
        CheckCase{"x = FNf(1)", "t.bas:1:5: Function not defined: FNF"},
        CheckCase{"DIM a(2, 2)\nx = a(1)", "t.bas:2:5: Wrong number of dimensions for A"},
        CheckCase{"SUB t\n SHARED q\nEND SUB\nSHARED z", "t.bas:4:1: SHARED only inside SUB or FUNCTION"},
        CheckCase{"STATIC v", "t.bas:1:1: STATIC only inside SUB, FUNCTION or DEF FN"},
        CheckCase{"SUB t\nCOMMON c\nEND SUB", "t.bas:2:1: COMMON only at module level"},
        CheckCase{"DIM q AS nothing", "t.bas:1:10: Type not defined: NOTHING"},
        CheckCase{"TYPE r\n f AS INTEGER\nEND TYPE\nDIM v AS r\nv.g = 1", "t.bas:5:1: Element not defined: G"},
        CheckCase{"DIM v AS INTEGER\nv! = 1", "t.bas:2:1: Duplicate definition: V is declared INTEGER"},
        CheckCase{"FOR a(1) = 1 TO 2\nNEXT", "t.bas:1:5: FOR needs a simple numeric variable"},
        CheckCase{"FOR s$ = 1 TO 2: NEXT", "t.bas:1:5: FOR needs a simple numeric variable"},
        CheckCase{"SWAP a%, b$", "t.bas:1:1: Type mismatch"}, CheckCase{"SWAP a%, b&", "t.bas:1:1: Type mismatch"},
        CheckCase{"TYPE p\n x AS INTEGER\nEND TYPE\nTYPE q\n x AS INTEGER\nEND TYPE\nDIM u AS p, v AS q\nSWAP u, v",
                  "t.bas:8:1: Type mismatch"},
        CheckCase{"DECLARE SUB p (a%)\nSUB p (a!)\nEND SUB", "t.bas:2:1: DECLARE does not match the definition of P"},
        CheckCase{"DIM a(5 TO 1)", "t.bas:1:12: Subscript out of range"},
        // A static array lies in one segment.
        CheckCase{"DIM big#(100, 100)", "t.bas:1:5: Array too big: BIG"},
        CheckCase{"DIM names$(16384)", "t.bas:1:5: Array too big: NAMES"},
        CheckCase{"TYPE r\n x AS STRING * 1000\nEND TYPE\nDIM rows(65) AS r", "t.bas:4:5: Array too big: ROWS"},
        CheckCase{"SUB s STATIC\nSTATIC k()\nDIM k(1 TO 16385) AS LONG\nEND SUB", "t.bas:2:8: Array too big: K"},
        CheckCase{"DIM a(3)\nPRINT a()", "t.bas:2:7: an array name needs subscripts here"},
        CheckCase{"x = SPC(1)", "t.bas:1:5: SPC is only allowed in PRINT"},
        CheckCase{"ON ERROR GOTO missing", "t.bas:1:15: Label not defined: MISSING"},
        CheckCase{"SUB inner\n10 PRINT\nEND SUB\nGOTO 10", "t.bas:4:6: Label not defined: 10"},
        CheckCase{"SUB s\nEND SUB\nx = s", "t.bas:3:5: SUB S used as a function"},
        CheckCase{"y = STRING$(3)", "t.bas:1:5: Argument-count mismatch for STRING$"},
        CheckCase{"MID$(\"abc\", 1) = \"x\"", "t.bas:1:6: MID$ needs a string variable"},
        CheckCase{"a = VARPTR(1)", "t.bas:1:12: VARPTR needs a variable"},
        CheckCase{"a = VARSEG((b))", "t.bas:1:13: VARSEG needs a variable"},
        CheckCase{"x = \"a\" + 1\nGOTO nope\nEXIT FOR\ny$ = 2",
                  "t.bas:1:9: Type mismatch\nt.bas:2:6: Label not defined: NOPE\nt.bas:3:1: EXIT FOR not within "
                  "FOR...NEXT\nt.bas:4:6: Type mismatch"},
        CheckCase{"x = NOT \"a\"", "t.bas:1:9: Type mismatch"},
        CheckCase{"DIM s AS STRING * 0", "t.bas:1:10: STRING * needs a constant length from 1 to 32767"},
        CheckCase{"TYPE r\n f AS STRING\nEND TYPE", "t.bas:2:2: a field needs a fixed-length STRING * n"},
        CheckCase{"IF x THEN\n TYPE r\n  f AS INTEGER\n END TYPE\nEND IF",
                  "t.bas:2:2: TYPE definition only at module level"},
        CheckCase{"LSET a$ = 1", "t.bas:1:11: Type mismatch"},
        CheckCase{"TYPE p\n x AS INTEGER\nEND TYPE\nDIM u AS p, v AS p\nRSET u = v", "t.bas:5:10: Type mismatch"},
        CheckCase{"x = UBOUND(3)", "t.bas:1:12: UBOUND needs an array name"}));

// Programs the checker must accept as they are.
class CheckerAccepts : public ::testing::TestWithParam<const char*> {};

// Any message at all fails the case, whatever its kind.
TEST_P(CheckerAccepts, WithoutDiagnostics) { EXPECT_EQ(messages(GetParam()), "") << GetParam(); }

// Several entries are near neighbours of rejected ones and mark where a rule stops. A DECLARE
// without a parameter list agrees with a SUB that has one, while a% against a! is refused; a
// declared procedure may be called with no definition in the source. Some programs span adjacent
// string literals, which C++ joins into one, so a comma lost between two entries would silently
// merge two programs.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckerAccepts,
    ::testing::Values(
        // A dynamic array may be dimensioned again after ERASE; the run-time checks it is free.
        "'$DYNAMIC\nDIM a(3)\nERASE a\nDIM a(5)", "DECLARE SUB later (a%)\nlater 1\nSUB later (a%)\nEND SUB",
        "DECLARE SUB later\nSUB later (a%)\nEND SUB\nlater 1",
        "DECLARE SUB elsewhere (a%)\nDECLARE FUNCTION other$ ()\nelsewhere 1: x$ = other$",
        "COMMON SHARED /block/ a%, b$\nCOMMON c#, d()\nDIM d(n)", "GOSUB 20\nEND\n20 RETURN",
        "FUNCTION fact# (n%)\n IF n% <= 1 THEN fact# = 1 ELSE fact# = n% * fact#(n% - 1)\nEND FUNCTION\nPRINT fact#(5)",
        "DEF FNtwice (x) = 2 * x\nPRINT FNtwice(FNtwice(1))",
        "TYPE inner\n v AS INTEGER\nEND TYPE\nTYPE outer\n i AS inner\n s AS STRING * 3\nEND TYPE\nDIM o AS outer, "
        "list(3) AS outer\no.i.v = 1: list(2).i.v = o.i.v\nLSET o.s = \"ab\"",
        "SUB fill (a() AS INTEGER)\n a(LBOUND(a)) = UBOUND(a, 1)\nEND SUB\nDIM z(1 TO 5) AS INTEGER\nfill z()",
        "ON ERROR GOTO handler\nERROR 5\nEND\nhandler:\nPRINT ERR; ERL\nRESUME NEXT",
        "DIM SHARED total&\nSUB add (n&)\n total& = total& + n&\nEND SUB\nadd 5: add (total&)",
        "x$ = MID$(\"abc\", 2, 1) + LTRIM$(STR$(3)) + HEX$(255) + OCT$(8) + UCASE$(\"a\") + SPACE$(2)\nMID$(x$, 1, 1) "
        "= \"z\"",
        "DEF SEG = &HB800: POKE 0, PEEK(1): DEF SEG\nPRINT VARPTR(x), VARSEG(x), SADD(a$), FRE(\"\"), FRE(-1), "
        "SETMEM(0)",
        "SELECT CASE n$\nCASE \"a\" TO \"c\", IS > \"x\"\nCASE ELSE\nEND SELECT",
        "OPTION BASE 1\nREDIM a(n)\nERASE a\nREDIM a(n + 1)",
        "FOR i = 1 TO 3: FOR j = 1 TO 3: IF j = 2 THEN EXIT FOR\nNEXT j, i",
        "DO: x = x + 1: LOOP UNTIL x > 3: WHILE x: x = x - 1: WEND"));

// The JumpList's count is a byte: ON n GOTO and ON n GOSUB take up to 255 targets.
TEST(CheckerLimits, OnTakesAtMost255Targets) {
    // Both keywords are tried, since each must respect the limit and name itself in the message.
    for (const char* kind : {"GOTO", "GOSUB"}) {
        const auto source = [&](int targets) {
            // The first target is already in this text, so the loop starts at 1 and adds the rest:
            // source(3) gives "ON 1 GOTO 10, 10, 10". Repeating one label is allowed, which keeps
            // the program to a single target line.
            std::string text = std::string("ON 1 ") + kind + " 10";
            for (int i = 1; i < targets; ++i) text += ", 10";
            return text + "\n10 RETURN";
        };
        // 255 is the last count that passes and 256 the first that fails, so a limit off by one in
        // either direction shows up.
        EXPECT_EQ(messages(source(255)), "") << kind;
        // The error stands at 1:1, the start of the statement, not at the 256th target.
        EXPECT_EQ(messages(source(256)), std::string("t.bas:1:1: ON ... ") + kind + " takes at most 255 targets");
    }
}

}  // namespace
}  // namespace basrun::compiler
