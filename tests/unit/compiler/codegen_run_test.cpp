/*
 * Runs BASIC programs on the emulated machine and checks the values they leave in their variables,
 * feature by feature. Most tests put their results into module-level variables, since those are
 * what the readers can find after the run, and use run_ok, which also demands that nothing was
 * printed. Tests of error reports use compile_and_run and search the console output instead, and
 * the trace test reads the screen. After run_ok a test must check that the program compiled before
 * it reads anything, because a failed compile leaves no session.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "codegen_program_run.h"
#include "host/headless_display.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

// Each expression is compiled and run as a program of its own, so an error in one case does not
// hide the others.
TEST(CodegenRun, IntegerArithmetic) {
    struct Case {
        const char* expression;
        int16_t expected;
    };
    const Case cases[] = {
        {"7 + 5", 12},    {"7 - 12", -5},     {"300 * -3", -900},  {"-7 \\ 2", -3},  {"-7 MOD 2", -1},
        {"7 MOD -2", 1},  {"6 AND 3", 2},     {"6 OR 3", 7},       {"6 XOR 3", 5},   {"NOT 0", -1},
        {"0 EQV 0", -1},  {"5 EQV 3", -7},    {"0 IMP 0", -1},     {"-1 IMP 0", 0},  {"3 < 4", -1},
        {"4 < 3", 0},     {"3 <= 3", -1},     {"-2 > 1", 0},       {"5 >= 6", 0},    {"5 <> 6", -1},
        {"5 = 5", -1},    {"2 + 3 * 4", 14},  {"(2 + 3) * 4", 20}, {"CINT(2.5)", 2}, {"CINT(3.5)", 4},
        {"7 / 2 * 2", 7}, {"10 / 4 > 2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto run = run_ok(std::string("a% = 1\nr% = ") + c.expression + "\n");
        if (run->compile.compiled) {
            EXPECT_EQ(run->integer("R"), c.expected);
        }
    }
}

TEST(CodegenRun, LongSingleAndDouble) {
    // In u% = 1.5 = 1.5 the first sign assigns and the second compares. n& passes 32767 without an
    // overflow because the addition is done in LONG, and n& - 1 fits an INTEGER again when it is
    // stored.
    auto run = run_ok(
        "a& = 100000: b& = a& * 3 - 1: c& = b& \\ 7: d& = -b& MOD 7\n"
        "e& = 40000 + 1: f% = a& > 99999\n"
        "x! = 1 / 3: y# = 1# / 3: z# = x!\n"
        "s! = 2.5 * 4 - 0.5: t% = s! > 9.4: u% = 1.5 = 1.5\n"
        "n& = 32767: n& = n& + 1: m% = n& - 1\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->long_value("B"), 299999);
    // 42857 * 7 is exactly 299999, so the remainder checked next is 0.
    EXPECT_EQ(run->long_value("C"), 42857);
    EXPECT_EQ(run->long_value("D"), -299999 % 7);
    EXPECT_EQ(run->long_value("E"), 40001);
    EXPECT_EQ(run->integer("F"), -1);
    EXPECT_EQ(run->single("X"), 1.0f / 3.0f);
    EXPECT_EQ(run->double_value("Y"), 1.0 / 3.0);
    EXPECT_EQ(run->double_value("Z"), double(1.0f / 3.0f)) << "SINGLE stays SINGLE when widened";
    EXPECT_EQ(run->single("S"), 9.5f);
    EXPECT_EQ(run->integer("T"), -1);
    EXPECT_EQ(run->integer("U"), -1);
    EXPECT_EQ(run->long_value("N"), 32768);
    EXPECT_EQ(run->integer("M"), 32767);
}

TEST(CodegenRun, Loops) {
    auto run = run_ok(
        "FOR i% = 1 TO 10: s% = s% + i%: NEXT i%\n"
        "FOR j% = 10 TO 1 STEP -3: t% = t% * 10 + j%: NEXT\n"
        "FOR k! = 0 TO 1 STEP 0.25: c% = c% + 1: NEXT\n"
        "FOR e% = 5 TO 4: never% = 1: NEXT\n"
        "WHILE w% < 5: w% = w% + 2: WEND\n"
        "DO WHILE d1% < 3: d1% = d1% + 1: LOOP\n"
        "DO UNTIL d2% >= 4: d2% = d2% + 1: LOOP\n"
        "DO: d3% = d3% + 1: LOOP WHILE d3% < 0\n"
        "DO: d4% = d4% + 1: LOOP UNTIL d4% = 6\n"
        "DO: d5% = d5% + 1: IF d5% = 7 THEN EXIT DO\nLOOP\n"
        "FOR x% = 1 TO 100: IF x% = 9 THEN EXIT FOR\nNEXT\n");
    if (!run->compile.compiled) return;
    // The sum of 1 to 10.
    EXPECT_EQ(run->integer("S"), 55);
    // The digits record the passes: j% takes 10, 7, 4 and 1, so t% goes 10, 107, 1074, 10741.
    EXPECT_EQ(run->integer("T"), 10741);
    // A loop that runs to its end leaves the variable one step past the limit, here 1 - 3.
    EXPECT_EQ(run->integer("J"), -2);
    // 0, 0.25, 0.5, 0.75 and 1 are five passes. These fractions are exact in SINGLE, so the count
    // does not depend on rounding.
    EXPECT_EQ(run->integer("C"), 5);
    EXPECT_EQ(run->single("K"), 1.25f);
    EXPECT_EQ(run->integer("NEVER"), 0);
    // The start value is assigned even though the body never runs.
    EXPECT_EQ(run->integer("E"), 5);
    EXPECT_EQ(run->integer("W"), 6);
    EXPECT_EQ(run->integer("D1"), 3);
    EXPECT_EQ(run->integer("D2"), 4);
    // The condition is false from the start, but it stands at the bottom, so the body runs once.
    EXPECT_EQ(run->integer("D3"), 1);
    EXPECT_EQ(run->integer("D4"), 6);
    EXPECT_EQ(run->integer("D5"), 7);
    // EXIT FOR leaves the variable as it is, without another step.
    EXPECT_EQ(run->integer("X"), 9);
}

TEST(CodegenRun, IfGotoGosub) {
    auto run = run_ok(
        "10 a% = 3\n"
        "20 IF a% > 2 THEN b% = 1 ELSE b% = 2\n"
        "30 IF a% = 1 THEN\n c% = 1\nELSEIF a% = 3 THEN\n c% = 3\nELSE\n c% = 9\nEND IF\n"
        "40 GOSUB 100: GOSUB 100\n"
        "50 GOTO 70\n"
        "60 d% = 99\n"
        "70 e% = 7: END\n"
        "100 g% = g% + 1: RETURN\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->integer("B"), 1);
    EXPECT_EQ(run->integer("C"), 3);
    EXPECT_EQ(run->integer("D"), 0);
    EXPECT_EQ(run->integer("E"), 7);
    EXPECT_EQ(run->integer("G"), 2);
}

TEST(CodegenRun, ErrorTrappingAndResume) {
    auto run = run_ok(
        "10 ON ERROR GOTO 1000\n"
        "20 a% = 32767: a% = a% + 1\n"
        "30 b% = 1\n"
        "40 ERROR 11\n"
        "50 c% = 1\n"
        "60 d% = 0: e% = 10 \\ d%\n"
        "70 END\n"
        "1000 n% = n% + 1\n"
        "1010 IF ERR = 6 THEN e6% = ERL: RESUME NEXT\n"
        "1020 IF ERR = 11 AND ERL = 40 THEN e11% = ERL: RESUME 50\n"
        "1030 d% = 2: RESUME\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->integer("N"), 3);
    EXPECT_EQ(run->integer("E6"), 20);
    EXPECT_EQ(run->integer("B"), 1);
    EXPECT_EQ(run->integer("E11"), 40);
    EXPECT_EQ(run->integer("C"), 1);
    EXPECT_EQ(run->integer("E"), 5) << "RESUME retried the division with d% = 2";
}

// In a numbered program a statement without a number counts as part of the numbered line
// above it.
TEST(CodegenRun, AnUnnumberedStatementReportsTheLineAboveIt) {
    auto run = run_ok(
        "10 ON ERROR GOTO 100\n"
        "20 a% = 1\n"
        "b% = 1 \\ 0\n"
        "30 END\n"
        "100 e% = ERL: RESUME NEXT\n");
    if (!run->compile.compiled) return;
    // The failing division stands on the third line of the source, which has no number, so ERL
    // gives the 20 above it.
    EXPECT_EQ(run->integer("E"), 20);
}

// The last statement of a SUB and of the module-level code still has a statement after it
// for RESUME NEXT: the end of the body.
TEST(CodegenRun, ResumeNextAfterTheLastStatementOfABody) {
    auto run = run_ok(
        "DECLARE SUB risky (n%)\n"
        "ON ERROR GOTO handler\n"
        "CALL risky(0)\n"
        "after% = 1\n"
        "GOTO last\n"
        "handler:\n"
        "trapped% = trapped% + 1: RESUME NEXT\n"
        "last: z% = 1 \\ 0\n"
        "SUB risky (n%)\n"
        "  q% = 10 \\ n%\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    // One error comes from the division in the SUB and one from the last line of the module-level
    // code. A third would mean that RESUME NEXT repeated a statement or ran into the handler.
    EXPECT_EQ(run->integer("TRAPPED"), 2);
    EXPECT_EQ(run->integer("AFTER"), 1);
}

// Numbered programs report the number, and the one without numbers reports the position in the
// source: its division is on the third line. STOP is reported in the same form as an error.
TEST(CodegenRun, UntrappedErrorsReportTheLine) {
    struct Case {
        const char* source;
        const char* report;
    };
    const Case cases[] = {
        {"10 a% = 32767\n20 a% = a% + 1\n", "Overflow in line 20 of module TEST"},
        {"a% = 1\nb% = 0\nc% = a% \\ b%\n", "Division by zero in line 3 of module TEST"},
        {"10 x& = 70000: y% = x&\n", "Overflow in line 10 of module TEST"},
        {"10 STOP\n", "STOP in line 10 of module TEST"},
        {"10 ON ERROR GOTO 0: ERROR 5\n", "Illegal function call in line 10 of module TEST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto run = compile_and_run(c.source);
        ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
        EXPECT_NE(run->output.find(c.report), std::string::npos) << run->output;
    }
}

TEST(CodegenRun, PeekPokeDefSeg) {
    auto run = run_ok(
        "DEF SEG = &HB800: POKE 0, 65: POKE 1, &H1F: a% = PEEK(0) + 256 * PEEK(1): DEF SEG\n"
        "b% = PEEK(&H449)\n");
    if (!run->compile.compiled) return;
    // The two bytes are read back separately and joined, 65 + 256 * 31 = 8001, so both writes must
    // have reached their own address in the segment.
    EXPECT_EQ(run->integer("A"), 65 + 256 * 0x1F);
}

TEST(CodegenRun, TraceShowsLineNumbers) {
    // Each line once, however many statements it holds; an unnumbered line belongs to the one
    // above it.
    auto run = compile_and_run("10 TRON\n20 a% = 1: c% = 3\nd% = 4\n30 TROFF\n40 b% = 2\n");
    ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
    // The trace goes through the screen driver.
    const std::string screen = host::screen_text(run->session->machine().video());
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "[20][30]") << screen;
    EXPECT_EQ(screen.find("[40]"), std::string::npos) << screen;
}

TEST(CodegenRun, StringExpressions) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Positions count from 1, so character 7 of "Hello world" is the w. STR$ puts a blank before a
    // positive number and writes 0.25 without the leading zero. STRING$ accepts a string or a
    // character code, where 65 gives A.
    const Case cases[] = {
        {"a$ + \", \" + \"world\"", "Hello, world"},
        {"MID$(a$ + \" world\", 7)", "world"},
        {"MID$(a$, 2, 3)", "ell"},
        {"LEFT$(a$, 2) + RIGHT$(a$, 1)", "Heo"},
        {"UCASE$(a$) + LCASE$(a$)", "HELLOhello"},
        {"LTRIM$(\"  x\") + RTRIM$(\"y  \")", "xy"},
        {"STR$(-12) + STR$(1.5) + STR$(70000) + STR$(0.25#)", "-12 1.5 70000 .25"},
        {"HEX$(255) + OCT$(8)", "FF10"},
        {"CHR$(66) + STRING$(3, \"z\") + SPACE$(2) + STRING$(2, 65)", "Bzzz  AA"},
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto run = run_ok(std::string("a$ = \"Hello\"\nr$ = ") + c.expression + "\n");
        if (run->compile.compiled) {
            EXPECT_EQ(run->string_value("R"), c.expected);
        }
    }
}

TEST(CodegenRun, StringComparisonsAndFunctions) {
    struct Case {
        const char* expression;
        int16_t expected;
    };
    // INSTR with a start still counts from the beginning of the string, hence 4 and not 2. Strings
    // are compared character by character, and when one is the beginning of the other the shorter
    // is the smaller, so "ab" >= "abc" is false. LEN of a numeric variable is its size in bytes.
    const Case cases[] = {
        {"LEN(a$)", 5},          {"INSTR(a$, \"llo\")", 3}, {"INSTR(3, \"abcabc\", \"a\")", 4},
        {"ASC(a$)", 72},         {"\"abc\" < \"abd\"", -1}, {"a$ = \"Hello\"", -1},
        {"\"b\" > \"abc\"", -1}, {"a$ <> \"Hello\"", 0},    {"\"ab\" >= \"abc\"", 0},
        {"LEN(x#)", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        auto run = run_ok(std::string("a$ = \"Hello\"\nr% = ") + c.expression + "\n");
        if (run->compile.compiled) {
            EXPECT_EQ(run->integer("R"), c.expected);
        }
    }
}

TEST(CodegenRun, StringVariablesAndTemporaries) {
    // Each of the 2000 rounds needs a temporary for the number and replaces the string in t$, so
    // the loop also puts the string space under repeated use.
    auto run = run_ok(
        "a$ = \"Hello\": k$ = a$: a$ = \"changed\"\n"
        "FOR n% = 1 TO 3: s$ = s$ + CHR$(48 + n%): NEXT\n"
        "FOR n% = 1 TO 2000: t$ = \"abc\" + STR$(n%): NEXT\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->string_value("K"), "Hello") << "assignment copies";
    EXPECT_EQ(run->string_value("A"), "changed");
    EXPECT_EQ(run->string_value("S"), "123");
    // The blank before 2000 is the sign position from STR$.
    EXPECT_EQ(run->string_value("T"), "abc 2000") << "temporaries are released";
}

TEST(CodegenRun, PowerOperator) {
    auto run = run_ok(
        "i% = 3: a! = 2 ^ i%: b! = 4 ^ -0.5: c% = 3 ^ 2: d! = -2 ^ 2: e! = 2 ^ 3 ^ 2: f! = (-2) ^ 3\n"
        "g# = 2 ^ 0.5: h# = 2# ^ 0.5: k& = 10 ^ 9\n");
    if (!run->compile.compiled) return;
    // An INTEGER exponent and a whole result: 2 ^ 3.
    EXPECT_EQ(run->single("A"), 8.0f);
    EXPECT_EQ(run->single("B"), 0.5f);
    EXPECT_EQ(run->integer("C"), 9);
    EXPECT_EQ(run->single("D"), -4.0f) << "^ binds tighter than negation";
    // (2 ^ 3) ^ 2 is 64; grouping from the right would give 2 ^ 9 = 512.
    EXPECT_EQ(run->single("E"), 64.0f) << "^ groups from the left";
    // A negative base is allowed here because the exponent is a whole number.
    EXPECT_EQ(run->single("F"), -8.0f);
    // The target is DOUBLE, but the operands are not, so the value has already been rounded to
    // SINGLE before it is widened. The h# case differs only in its 2# and keeps the full
    // precision.
    EXPECT_EQ(run->double_value("G"), double(std::sqrt(2.0f))) << "without a DOUBLE operand ^ is SINGLE";
    EXPECT_EQ(run->double_value("H"), std::sqrt(2.0));
    // One thousand million is exactly representable in SINGLE, so the conversion to LONG loses
    // nothing.
    EXPECT_EQ(run->long_value("K"), 1000000000);
}

TEST(CodegenRun, PowerOperatorErrors) {
    struct Case {
        const char* source;
        const char* report;
    };
    // The refused cases are a negative base with a fractional exponent and zero with a negative
    // exponent. The last one overflows because 10 ^ 39 is beyond the SINGLE range, which ends near
    // 3.4 * 10 ^ 38.
    const Case cases[] = {
        {"10 x! = -8: y! = x! ^ (1 / 3)\n", "Illegal function call in line 10 of module TEST"},
        {"10 x! = 0: y! = x! ^ -1\n", "Illegal function call in line 10 of module TEST"},
        {"10 x! = 10: y! = x! ^ 39\n", "Overflow in line 10 of module TEST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto run = compile_and_run(c.source);
        ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
        EXPECT_NE(run->output.find(c.report), std::string::npos) << run->output;
    }
}

TEST(CodegenRun, NumericBuiltins) {
    auto run = run_ok(
        "a% = ABS(-5): b& = ABS(-70000): c! = ABS(-1.5): d% = SGN(-3) * 100 + SGN(0) * 10 + SGN(9)\n"
        "e% = SGN(-2.5): f! = INT(-1.5): g! = FIX(-1.5): h% = INT(7): i& = CLNG(2.5) + CLNG(3.5)\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->integer("A"), 5);
    EXPECT_EQ(run->long_value("B"), 70000);
    EXPECT_EQ(run->single("C"), 1.5f);
    // Three signs in one number: -1 * 100 + 0 * 10 + 1 = -99.
    EXPECT_EQ(run->integer("D"), -99);
    EXPECT_EQ(run->integer("E"), -1);
    // INT goes down to the next whole number while FIX, checked next, cuts off the fraction; the
    // two differ only for negative values such as this one.
    EXPECT_EQ(run->single("F"), -2.0f);
    EXPECT_EQ(run->single("G"), -1.0f);
    EXPECT_EQ(run->integer("H"), 7);
    // Halves go to the even neighbour: 2 + 4. Rounding them upward would give 3 + 4 = 7.
    EXPECT_EQ(run->long_value("I"), 6);
}

TEST(CodegenRun, SelectCase) {
    struct Case {
        const char* subject;
        int16_t expected;
    };
    // 1: a value in a list, 2: a range, 3: IS, 4: CASE ELSE; a SINGLE test against an INTEGER
    // subject compares in SINGLE.
    const char* program =
        "SELECT CASE s\n"
        "CASE 1, 3, 1.5: r% = 1\n"
        "CASE 10 TO 20: r% = 2\n"
        "CASE IS < 0, IS >= 100: r% = 3\n"
        "CASE ELSE: r% = 4\n"
        "END SELECT\n";
    // The pair 2 and 1.5 shows the comparison type: if the test value 1.5 were rounded to an
    // INTEGER it would become 2 and s% = 2 would wrongly give 1. The values 10, 20 and 21 check
    // that both ends of a range belong to it.
    const Case cases[] = {{"s% = 3", 1},  {"s% = 2", 4},   {"s% = 10", 2},  {"s% = 20", 2}, {"s% = 21", 4},
                          {"s% = -1", 3}, {"s% = 100", 3}, {"s! = 1.5", 1}, {"s& = 15", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        std::string source = std::string(c.subject) + "\n" + program;
        // The second character of the subject is its type suffix, as in s% or s!.
        const char suffix = c.subject[1];
        // Gives the bare s in SELECT CASE s the suffix of the case, so that it names the variable
        // just assigned. The body runs at most once because the step sets at to npos.
        for (size_t at = source.find(" s\n"); at != std::string::npos; at = std::string::npos)
            source.replace(at, 3, std::string(" s") + suffix + "\n");
        auto run = run_ok(source);
        if (run->compile.compiled) {
            EXPECT_EQ(run->integer("R"), c.expected);
        }
    }
    // The subject is a temporary string that has to last through several comparisons. "pears" is
    // not "apples" but lies between "b" and "q", since p sorts before q.
    auto strings = run_ok(
        "a$ = \"pear\"\nSELECT CASE a$ + \"s\"\nCASE \"apples\": r% = 1\nCASE \"b\" TO \"q\": r% = 2\nEND SELECT\n");
    if (strings->compile.compiled) {
        EXPECT_EQ(strings->integer("R"), 2);
    }
}

TEST(CodegenRun, SubsAndFunctions) {
    // The SUBs are called both with CALL and by name alone, before their definitions appear in the
    // source. Constants and expressions are passed as well as variables, and scale gets a constant
    // for its DOUBLE parameter.
    auto run = run_ok(
        "DECLARE FUNCTION fact& (n%)\n"
        "DECLARE FUNCTION greet$ (who$)\n"
        "a% = 5: add1 a%: CALL add1(a%)\n"
        "b% = 5: add1 (b%)\n"
        "f& = fact&(10)\n"
        "g$ = greet$(\"Bob\") + greet$(\"Al\")\n"
        "c% = 1: twice c%, 3: d% = -5: twice d%, 1\n"
        "s$ = \"x\": strs s$\n"
        "x! = 0.5: scale x!, 3.5\n"
        "SUB add1 (n%)\n"
        "  n% = n% + 1\n"
        "END SUB\n"
        "FUNCTION fact& (n%)\n"
        "  IF n% <= 1 THEN fact& = 1 ELSE fact& = n% * fact&(n% - 1)\n"
        "END FUNCTION\n"
        "FUNCTION greet$ (who$)\n"
        "  t$ = \"Hi \" + who$\n"
        "  greet$ = t$ + \".\"\n"
        "END FUNCTION\n"
        "SUB twice (x%, y%)\n"
        "  FOR k% = 1 TO 2: x% = x% + y%: NEXT\n"
        "  IF x% > 0 THEN EXIT SUB\n"
        "  x% = -100\n"
        "END SUB\n"
        "SUB strs (z$)\n"
        "  z$ = z$ + \"y\"\n"
        "END SUB\n"
        "SUB scale (v!, w#)\n"
        "  v! = v! * w#\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    // Both forms of the call change the caller's variable, 5 to 6 to 7.
    EXPECT_EQ(run->integer("A"), 7);
    EXPECT_EQ(run->integer("B"), 5) << "a parenthesised variable is passed as a copy";
    EXPECT_EQ(run->long_value("F"), 3628800) << "recursion keeps each call's parameter";
    EXPECT_EQ(run->string_value("G"), "Hi Bob.Hi Al.");
    // 1 + 3 + 3 = 7 is positive, so EXIT SUB leaves before the last assignment.
    EXPECT_EQ(run->integer("C"), 7);
    // -5 + 1 + 1 = -3 is not positive, so the SUB runs on and sets -100.
    EXPECT_EQ(run->integer("D"), -100);
    EXPECT_EQ(run->string_value("S"), "xy");
    EXPECT_EQ(run->single("X"), 1.75f);
}

TEST(CodegenRun, DefFn) {
    auto run = run_ok(
        "k% = 10\n"
        "DEF FNtwice% (v%) = v% * 2 + k%\n"
        "DEF FNname$ (a$)\n"
        "  IF a$ = \"\" THEN EXIT DEF\n"
        "  FNname$ = \"<\" + a$ + \">\"\n"
        "END DEF\n"
        "x% = 4: r% = FNtwice%(x%): r2% = FNtwice%(FNtwice%(1))\n"
        "n$ = FNname$(\"ab\"): e$ = FNname$(\"\")\n");
    if (!run->compile.compiled) return;
    // 4 * 2 + 10, with k% taken from the module-level code.
    EXPECT_EQ(run->integer("R"), 18);
    EXPECT_EQ(run->integer("X"), 4) << "arguments are values";
    // The inner call gives 1 * 2 + 10 = 12, which the outer one turns into 12 * 2 + 10 = 34.
    EXPECT_EQ(run->integer("R2"), 34);
    EXPECT_EQ(run->string_value("N"), "<ab>");
    // EXIT DEF leaves before the function's name is assigned, so the result is the empty string it
    // starts with.
    EXPECT_EQ(run->string_value("E"), "");
}

TEST(CodegenRun, Records) {
    // The readers know only scalars with a suffix, so the fields are copied into such variables:
    // r%, q! and t& before the calls of move, px%, py!, sx% and sy! after them.
    auto run = run_ok(
        "TYPE point\n  x AS INTEGER\n  y AS SINGLE\nEND TYPE\n"
        "TYPE shape\n  id AS LONG\n  corner AS point\nEND TYPE\n"
        "DIM p AS point, s AS shape\n"
        "p.x = 3: p.y = 1.5\n"
        "s.corner.x = 7: s.id = 70000: s.corner.y = -1\n"
        "r% = p.x + s.corner.x: q! = p.y * 2 + s.corner.y: t& = s.id\n"
        "move p, 10: move s.corner, 1\n"
        "px% = p.x: py! = p.y: sx% = s.corner.x: sy! = s.corner.y\n"
        "SUB move (pt AS point, d%)\n"
        "  DIM local AS point\n"
        "  local.x = d%\n"
        "  pt.x = pt.x + local.x\n"
        "  pt.y = pt.y + 1\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->integer("R"), 10);
    // 1.5 * 2 - 1, which needs the fields of p and of the nested corner to lie apart.
    EXPECT_EQ(run->single("Q"), 2.0f);
    EXPECT_EQ(run->long_value("T"), 70000);
    EXPECT_EQ(run->integer("PX"), 13);
    EXPECT_EQ(run->single("PY"), 2.5f);
    EXPECT_EQ(run->integer("SX"), 8) << "a field of a nested record passed by reference";
    // -1 + 1: the SUB changed the nested record in place and not a copy.
    EXPECT_EQ(run->single("SY"), 0.0f);
}

TEST(CodegenRun, StaticAndSharedVariables) {
    auto run = run_ok(
        "DIM SHARED total%\n"
        "CALL counter: counter: counter: other: other\n"
        "SUB counter STATIC\n"
        "  n% = n% + 1\n"
        "  total% = n% * 10\n"
        "END SUB\n"
        "SUB other\n"
        "  SHARED extra%\n"
        "  m% = m% + 1\n"
        "  extra% = m% + total%\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    // Three calls count n% up to 3, and total% is ten times that.
    EXPECT_EQ(run->integer("TOTAL"), 30) << "STATIC locals keep their value between calls";
    // 1 + 30. If m% had kept its value, the second call would have made this 32.
    EXPECT_EQ(run->integer("EXTRA"), 31) << "ordinary locals start at 0 each call";
}

TEST(CodegenRun, ErrorInsideASubReportsItsLine) {
    auto run = compile_and_run("10 CALL boom\n20 END\nSUB boom\n30 a% = 32767: a% = a% + 1\nEND SUB\n");
    ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
    EXPECT_NE(run->output.find("Overflow in line 30 of module TEST"), std::string::npos) << run->output;
}

TEST(CodegenRun, Arrays) {
    // d& gets its bound from a variable, so it is sized at run time and may be given new bounds by
    // REDIM; a% and b! have constant bounds. c$ is used without a DIM and gets the default bounds.
    auto run = run_ok(
        "DIM a%(10), b!(1 TO 3, 2 TO 4)\n"
        "FOR i% = 0 TO 10: a%(i%) = i% * i%: NEXT\n"
        "b!(2, 3) = 1.5: s! = b!(2, 3) + a%(10)\n"
        "n% = 7: DIM d&(n%)\n"
        "d&(7) = 70000: e& = d&(7)\n"
        "lb% = LBOUND(b!, 2): ub% = UBOUND(b!): ud% = UBOUND(d&)\n"
        "REDIM d&(2 TO 3): d&(3) = 5: f& = d&(3) + d&(2)\n"
        "c$(5) = \"five\": c$(6) = c$(5) + \"!\": g$ = c$(6)\n"
        "ERASE a%: h% = a%(10)\n");
    if (!run->compile.compiled) return;
    // 1.5 + 10 * 10.
    EXPECT_EQ(run->single("S"), 101.5f);
    EXPECT_EQ(run->long_value("E"), 70000);
    EXPECT_EQ(run->integer("LB"), 2);
    // Without a dimension number UBOUND answers for the first one, 1 TO 3.
    EXPECT_EQ(run->integer("UB"), 3);
    EXPECT_EQ(run->integer("UD"), 7);
    // d&(2) adds 0 to the 5 stored after REDIM.
    EXPECT_EQ(run->long_value("F"), 5) << "REDIM gives fresh zero elements";
    EXPECT_EQ(run->string_value("G"), "five!");
    // The element held 100 before and can still be read afterwards, so the array keeps its storage
    // and bounds.
    EXPECT_EQ(run->integer("H"), 0) << "ERASE of a static array clears it";
}

TEST(CodegenRun, SubscriptOutOfRange) {
    // 10 is the highest valid subscript, so 11 is the first one outside.
    auto run = compile_and_run("10 DIM a%(10)\n20 a%(11) = 1\n");
    ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
    EXPECT_NE(run->output.find("Subscript out of range in line 20 of module TEST"), std::string::npos) << run->output;
}

// These programs are refused at compile time with a message that points to the place: in "p$ =
// VARPTR$(f)" the argument starts in column 14. Only the expected message is searched for, so
// others may accompany it.
TEST(CodegenRun, UnsupportedConstructsAreDiagnostics) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"BEEP\n", "TEST.BAS:1:1: BEEP is not supported yet"},
        {"DIM f AS STRING * 3\np$ = VARPTR$(f)\n", "TEST.BAS:2:14: VARPTR$ needs a number or a variable-length string"},
        {"DIM x%(3)\np$ = VARPTR$(x%(1))\n", "TEST.BAS:2:14: VARPTR$ needs a number or a variable-length string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto result = compiler::compile_program(c.source, "TEST.BAS", {});
        EXPECT_FALSE(result.compiled);
        EXPECT_NE(joined(result.messages).find(c.message), std::string::npos) << joined(result.messages);
    }
}

}  // namespace
