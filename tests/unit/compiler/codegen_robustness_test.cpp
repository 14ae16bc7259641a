/*
 * Feeds the compiler random programs and checks that each ends in one of two ways: an image
 * without messages, or messages without a program. Nothing is executed, so endless loops and wild
 * POKEs among the fragments do no harm. Openers and closers of blocks are separate fragments,
 * which yields unbalanced, nested and repeated constructs as well as valid ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "compiler/codegen.h"

using namespace basrun;

namespace {

// Statements of every kind the generator handles or refuses; random programs built from them
// mostly pass the front end, so the generator sees odd combinations.
constexpr const char* FRAGMENTS[] = {
    "a% = a% + 1",
    "b& = b& * 3 - a%",
    "c! = c! / 2",
    "d# = d# + c!",
    "s$ = s$ + \"x\"",
    "t$ = MID$(s$, 2)",
    "IF a% THEN b& = 1 ELSE b& = 2",
    "IF c! > 1 THEN",
    "ELSE",
    "END IF",
    "FOR i% = 1 TO 3",
    "NEXT",
    "FOR x! = 0 TO 1 STEP .5: NEXT",
    "WHILE a% < 3",
    "WEND",
    "DO",
    "LOOP UNTIL a% > 2",
    "EXIT DO",
    "EXIT FOR",
    "GOSUB 100",
    "RETURN",
    "GOTO 100",
    "100 a% = 0",
    "ON ERROR GOTO 100",
    "RESUME NEXT",
    "RESUME",
    "ERROR 5",
    "e% = ERR + ERL",
    "TRON",
    "TROFF",
    "DEF SEG = 0",
    "POKE 1, 2",
    "p% = PEEK(3)",
    "END",
    "STOP",
    "SELECT CASE a%",
    "CASE 1 TO 2, IS > 5",
    "CASE ELSE",
    "END SELECT",
    "DIM z%(5)",
    "z%(1) = 2",
    "REDIM y&(a%)",
    "ERASE z%",
    "u% = UBOUND(z%)",
    "CALL s1(a%)",
    "SUB s1 (q%)",
    "END SUB",
    "FUNCTION f1! (r!)",
    "f1! = r! * 2",
    "END FUNCTION",
    "g! = f1!(c!)",
    "PRINT a%",
    "x = 2 ^ 3",
    "DEF FNd (v) = v + 1",
    "w = FNd(2)",
    "SYSTEM",
    "h$ = STR$(d#) + HEX$(b&)",
    "k% = LEN(s$) + INSTR(s$, \"x\")",
    "m% = SGN(c!) + ABS(a%) + INT(c!)",
    "SWAP a%, z%(1)",
    "SWAP s$, f",
    "DIM f AS STRING * 4",
    "f = s$ + f",
    "LSET f = s$",
    "RSET s$ = f",
    "MID$(s$, 2) = f",
    "v% = VARPTR(a%) + VARSEG(z%(2)) + SADD(f)",
    "t$ = VARPTR$(b&)",
    "SUB s2 (w%())",
    "CALL s2(z%())",
    "w%(1) = UBOUND(w%)",
    "COMMON SHARED q%, r$",
    "DECLARE SUB elsewhere (n%)",
    "elsewhere a%",
    "y# = c! ^ d# ^ 2",
    "CALL s1(z%(a%))",
    "DIM x!(3)",
    "g! = f1!(x!(1)) + f1!((x!(2)))",
};

// Each seed makes one program, so a run of the test is repeatable with the same standard library.
TEST(CodegenRobustness, RandomProgramsNeverThrow) {
    int compiled = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        // The range follows the size of the table. Adding or removing a fragment changes which
        // lines a seed picks, so an old seed number then stands for another program.
        std::uniform_int_distribution<size_t> pick(0, std::size(FRAGMENTS) - 1);
        std::string source;
        // Between 1 and 12 lines; short programs have the better chance to be valid.
        const int lines = 1 + int(random() % 12);
        for (int i = 0; i < lines; ++i) source += std::string(FRAGMENTS[pick(random)]) + "\n";
        // The source itself is printed on failure and can be copied into a test of its own, which
        // is more lasting than the seed.
        SCOPED_TRACE(source);
        compiler::CompileResult result;
        // Fatal on purpose: after an exception result would still be the empty one made above.
        ASSERT_NO_THROW(result = compiler::compile_program(source, "RANDOM.BAS", {}));
        if (result.compiled) {
            ++compiled;
            EXPECT_TRUE(result.messages.empty());
            EXPECT_FALSE(result.compiled->image.file.empty());
        } else {
            EXPECT_FALSE(result.messages.empty());
        }
    }
    // A lower bound of more than 20 out of 400 keeps the test meaningful: if nearly every program
    // were refused early, the loop would pass without exercising code generation.
    EXPECT_GT(compiled, 20) << "the corpus should reach the generator often";
}

}  // namespace
