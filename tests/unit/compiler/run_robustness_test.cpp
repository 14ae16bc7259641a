// Random programs of ordinary statements, compiled and run: whatever they compute, the run ends
// with the program's exit, a BASIC error report or the instruction limit, never with a machine
// fault (code the generator got wrong) or an exception out of the run-time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "codegen_program_run.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

// Statements whose arguments the random numbers below fill in; several raise errors for some
// values, which an ON ERROR handler may catch.
constexpr const char* FRAGMENTS[] = {
    "a% = {0}: b% = {1}",
    "c& = a% * {2}& + b%",
    "d! = a% / ({0} + .5)",
    "e# = d! * {1}# - c&",
    "s$ = STRING$({3}, {4} + 32)",
    "t$ = MID$(s$, {0}, {1})",
    "u$ = LEFT$(s$ + t$, {2}) + RIGHT$(s$, {3})",
    "n% = INSTR({0} + 1, s$ + t$, CHR$({4} + 32))",
    "MID$(s$, {0} + 1) = t$",
    "PRINT a%; b%, c&; d!, e#",
    "PRINT s$; TAB({2}); t$; SPC({3}); LEN(u$)",
    "WRITE a%, s$, d!",
    "PRINT STR$(c&); HEX$(c&); OCT$(a%)",
    "IF a% > b% THEN SWAP a%, b% ELSE b% = b% - 1",
    "FOR i% = 1 TO {3}: s$ = s$ + LTRIM$(STR$(i%)): NEXT",
    "DO WHILE n% > 0: n% = n% - {0} - 1: LOOP",
    "SELECT CASE a%: CASE IS < 0: b% = 1: CASE 1 TO 10: b% = 2: CASE ELSE: b% = 3: END SELECT",
    "r% = a% \\ ({1} - {0})",
    "r% = a% MOD ({0} - {1})",
    "x# = SQR({2} - {3}) + ABS(d!) + INT(e#)",
    "y! = {0} ^ ({1} - 5)",
    "z% = CINT(e# / ({2} + 1))",
    "v& = CLNG(d! * {2}) \\ ({3} - {4})",
    "REDIM w%({4} + 1): w%({0}) = {1}: ERASE w%",
    "q$ = UCASE$(s$) + LCASE$(t$) + RTRIM$(u$ + \"  \")",
    "k% = ASC(s$ + \"x\") + VARPTR(a%) - SADD(s$) \\ 2",
    "ERROR {4} + 1",
    "GOSUB sub{0}",
    // Array elements passed by reference, values pending across a recursive FUNCTION.
    "CALL Bump(g%({0})): CALL Bump(g%(ABS(a%) MOD 11)): b% = g%({1})",
    "CALL Bump(g%(Bumped%(g%({2})) MOD 11))",
    "h# = 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + Fact#({3} + {4})))))))) * d!",
};

constexpr const char* DECLARATIONS =
    "DECLARE SUB Bump (v AS INTEGER)\n"
    "DECLARE FUNCTION Bumped% (v AS INTEGER)\n"
    "DECLARE FUNCTION Fact# (n AS INTEGER)\n";

constexpr const char* TRAILER =
    "END\n"
    "sub0: a% = a% + 1: RETURN\nsub1: b% = b% + 1: RETURN\nsub2: RETURN\nsub3: RETURN\nsub4: RETURN\n"
    "sub5: RETURN\nsub6: RETURN\nsub7: RETURN\nsub8: RETURN\nsub9: RETURN\n"
    "handler: handled% = handled% + 1: RESUME NEXT\n"
    "SUB Bump (v AS INTEGER)\n    v = v + 1\nEND SUB\n"
    "FUNCTION Bumped% (v AS INTEGER)\n    v = v + 1: Bumped% = v\nEND FUNCTION\n"
    "FUNCTION Fact# (n AS INTEGER)\n    IF n <= 1 THEN Fact# = 1 ELSE Fact# = n * Fact#(n - 1)\nEND FUNCTION\n";

std::string fill(std::string text, std::mt19937& random) {
    for (char slot = '0'; slot <= '4'; ++slot) {
        const std::string mark = std::string("{") + slot + "}";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), std::to_string(random() % 10));
    }
    return text;
}

TEST(RunRobustness, RandomProgramsEndCleanly) {
    int ran = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        std::string source = DECLARATIONS;
        if (random() % 3 != 0) source += "ON ERROR GOTO handler\n";
        const int statements = 3 + int(random() % 12);
        for (int i = 0; i < statements; ++i) source += fill(FRAGMENTS[random() % std::size(FRAGMENTS)], random) + "\n";
        source += TRAILER;
        SCOPED_TRACE(source);
        std::unique_ptr<CompiledRun> run;
        ASSERT_NO_THROW(run = compile_and_run(source, 400'000));
        ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
        ++ran;
        const auto& error = run->report.error;
        EXPECT_TRUE(error.empty() || error == "instruction limit reached") << error;
    }
    EXPECT_EQ(ran, 200);
}

// A random floating expression with whole values, so that its value is exact: literals, a
// variable, recursive FUNCTION and DEF FN calls and nesting far deeper than the FPU's eight
// registers, mostly to the right, where every left operand waits on the FP stack.
struct Generated {
    std::string text;
    int64_t value;
};

constexpr const char* DEEP_PROLOGUE =
    "DECLARE FUNCTION Sum# (n AS INTEGER)\n"
    "DEF FNtwice# (v#) = v# + (v# * (1 + (v# - v#)))\n"
    "x# = 3\n";
constexpr const char* DEEP_EPILOGUE =
    "FUNCTION Sum# (n AS INTEGER)\n"
    "    IF n <= 0 THEN Sum# = 0 ELSE Sum# = n + Sum#(n - 1)\n"
    "END FUNCTION\n";

Generated deep_expression(std::mt19937& random, int depth) {
    if (depth == 0 || random() % 8 == 0) {
        switch (random() % 4) {
            case 0: return {"x#", 3};
            case 1: {
                const int n = int(random() % 40);
                return {"Sum#(" + std::to_string(n) + ")", int64_t(n) * (n + 1) / 2};
            }
            default: {
                const int n = int(random() % 10);
                return {std::to_string(n) + "#", n};
            }
        }
    }
    if (random() % 10 == 0) {
        const auto inner = deep_expression(random, depth - 1);
        return {"FNtwice#(" + inner.text + ")", inner.value * 2};
    }
    // The left operand is short, the right one deep.
    const auto left = deep_expression(random, random() % 4 == 0 ? std::min(depth - 1, 2) : 0);
    const auto right = deep_expression(random, depth - 1);
    const bool small = std::llabs(left.value) < 1000 && std::llabs(right.value) < 1000;
    const std::string operands[] = {"(" + left.text + ")", "(" + right.text + ")"};
    switch (random() % (small ? 3 : 2)) {
        case 0: return {operands[0] + " + " + operands[1], left.value + right.value};
        case 1: return {operands[0] + " - " + operands[1], left.value - right.value};
        default: return {operands[0] + " * " + operands[1], left.value * right.value};
    }
}

TEST(RunRobustness, RandomDeepExpressionsAndRecursionComputeTheirValues) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::string source = DEEP_PROLOGUE;
        std::vector<int64_t> expected;
        for (int i = 0; i < 3; ++i) {
            const auto expression = deep_expression(random, 10 + int(random() % 30));
            source += "r" + std::to_string(i) + "# = " + expression.text + "\n";
            expected.push_back(expression.value);
        }
        source += DEEP_EPILOGUE;
        SCOPED_TRACE(source);
        std::unique_ptr<CompiledRun> run;
        ASSERT_NO_THROW(run = compile_and_run(source, 4'000'000));
        ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
        ASSERT_EQ(run->report.error, "");
        ASSERT_EQ(run->output, "");
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(run->double_value("R" + std::to_string(i)), double(expected[i])) << "r" << i << "#";
    }
}

}  // namespace
