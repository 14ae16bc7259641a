/*
 * Feeds the front end random, damaged and extreme sources and checks that it comes back with a
 * usable answer: a program, diagnostics, or nothing for a source with nothing in it. The random
 * tests build each source from a seeded generator and hand it to one shared check, which compiles
 * it, lexes it again to judge whether it was blank, then walks the tree and the messages. The
 * mutation test cuts up a sample that a test of its own requires to compile. The last test pins
 * down how a flood of errors is capped and ordered.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "compiler/front_end.h"
#include "compiler/lexer.h"
#include "compiler/tree_printer.h"

namespace basrun::compiler {
namespace {

// A program that uses most of the language, to be cut up by the mutation test.
constexpr const char* SAMPLE = R"(DEFINT A-Z
'$DYNAMIC
DECLARE SUB show (text$, n%)
DECLARE FUNCTION twice& (x&)
TYPE point
    x AS INTEGER
    label AS STRING * 4
END TYPE
CONST limit = 10, title$ = "t"
DIM SHARED grid(1 TO limit, 2) AS LONG, p AS point
COMMON SHARED total#
ON ERROR GOTO handler
DEF FNsquare (v) = v * v
FOR i = 1 TO limit STEP 2
    IF i MOD 3 = 0 THEN show "x", i ELSE PRINT i; TAB(4); FNsquare(i)
    SELECT CASE i
    CASE 1, 3 TO 5, IS > 8: grid(i, 1) = twice&(CLNG(i))
    CASE ELSE: EXIT FOR
    END SELECT
NEXT i
DO WHILE n < 3: n = n + 1: LOOP
WHILE n: n = n - 1: WEND
p.x = 5: LSET p.label = LEFT$(title$ + "abc", 2)
a$ = MID$("hello", 2, 3): MID$(a$, 1, 1) = "J"
SWAP i, n: POKE 0, PEEK(1): DEF SEG = &HB800: DEF SEG
ON n GOSUB 100, 200
END
handler:
PRINT ERR, ERL: RESUME NEXT
100 RETURN
200 RETURN
SUB show (text$, n%) STATIC
    SHARED total#
    STATIC calls
    calls = calls + 1: total# = total# + n% / 2
    IF calls > 5 THEN EXIT SUB
END SUB
FUNCTION twice& (x&)
    IF x& > 100 THEN twice& = x& ELSE twice& = twice&(x& * 2)
END FUNCTION
)";

// The size must match the list: with an entry removed and 48 kept, the last element would be a
// null pointer, and appending that to a string is undefined. Some entries are broken on purpose,
// such as the open bracket in x( and the string without its closing quote.
constexpr std::array<const char*, 48> WORDS{"PRINT",
                                            "IF",
                                            "THEN",
                                            "ELSE",
                                            "END",
                                            "FOR",
                                            "TO",
                                            "STEP",
                                            "NEXT",
                                            "DO",
                                            "LOOP",
                                            "WHILE",
                                            "WEND",
                                            "SELECT",
                                            "CASE",
                                            "IS",
                                            "SUB",
                                            "FUNCTION",
                                            "DEF",
                                            "FNa",
                                            "DIM",
                                            "SHARED",
                                            "AS",
                                            "INTEGER",
                                            "STRING",
                                            "TYPE",
                                            "CONST",
                                            "GOTO",
                                            "GOSUB",
                                            "RETURN",
                                            "ON",
                                            "ERROR",
                                            "RESUME",
                                            "CALL",
                                            "EXIT",
                                            "a",
                                            "b$",
                                            "c%",
                                            "x(",
                                            ")",
                                            "(",
                                            ",",
                                            ":",
                                            "=",
                                            "+",
                                            "\n",
                                            "'$INCLUDE: 'x'",
                                            "\"s"};

// Most of the check is simply getting to the end: a crash, an endless loop or an escaping
// exception fails the test without any EXPECT. Errors in the source are a valid outcome; silence
// about a source that has content is not.
void compile_never_fails(const std::string& source) {
    // Any name asked for yields the same single statement. It contains no include of its own, so
    // inclusion cannot recurse.
    const IncludeReader reader = [](const std::string&) -> std::optional<std::string> { return "x = x + 1\n"; };
    auto result = compile_front(source, "fuzz.bas", reader);
    // The extra one is the note that reporting was cut off.
    EXPECT_LE(result.diagnostics.size(), Diagnostics::MAXIMUM_ERRORS + 1);
    // Only comments, blanks and separators: an empty program is a correct answer.
    Diagnostics lexer_diagnostics;
    // Starts out true, as nothing has been lexed yet; the loop below can only clear it.
    bool blank = !lexer_diagnostics.has_errors();
    for (const auto& token : lex(source, 0, lexer_diagnostics))
        blank =
            blank && (token.kind == TokenKind::EndOfLine || token.kind == TokenKind::EndOfFile || token.is_symbol(":"));
    // Asked again because lex has filled the collector by now: a source with a lexical error is
    // not blank, so the front end must have something to say about it.
    blank = blank && !lexer_diagnostics.has_errors();
    EXPECT_TRUE(blank || !result.diagnostics.empty() || !result.program.body.empty()) << source;
    // Printing walks the whole tree: it must be complete and finite too.
    print_block(result.program.body, PrintTypes::Yes);
    // The result is dropped; what is tested is that messages can be formatted for whatever was
    // reported.
    result.messages();
}

// Guards the mutation test: if the sample itself stopped compiling, its mutants would mostly
// exercise the first error.
TEST(Robustness, SampleProgramIsAccepted) {
    const auto result = compile_front(SAMPLE, "sample.bas", IncludeReader{});
    // The streamed part is evaluated only on failure, so front() is not called on the empty list
    // of a clean compile.
    EXPECT_TRUE(result.succeeded()) << result.messages().front();
}

TEST(Robustness, RandomTokenSoup) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        // The standard fixes the output of mt19937, and plain % avoids the library-specific
        // distributions, so a seed gives the same source everywhere.
        std::mt19937 random(seed);
        std::string source;
        const auto length = random() % 80;
        for (std::uint32_t index = 0; index < length; ++index) {
            source += WORDS[random() % WORDS.size()];
            // Keeps neighbours apart: a followed by b$ stays two words instead of becoming ab$.
            source += ' ';
        }
        compile_never_fails(source);
    }
}

TEST(Robustness, RandomBytes) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        std::string source;
        const auto length = random() % 200;
        // Covers zero bytes and values above 127 too; std::string carries both as ordinary
        // characters.
        for (std::uint32_t index = 0; index < length; ++index) source += static_cast<char>(random() % 256);
        compile_never_fails(source);
    }
}

TEST(Robustness, MutatedSample) {
    const std::string sample = SAMPLE;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        std::string source = sample;
        const auto mutations = 1 + random() % 4;
        // An erase may leave nothing, and the remainders below would then divide by zero.
        for (std::uint32_t count = 0; count < mutations && !source.empty(); ++count) {
            const auto at = random() % source.size();
            // 1 to 12 characters. Near the end erase and substr clip the span: with 3 characters
            // left, a span of 12 takes 3.
            const auto span = 1 + random() % 12;
            switch (random() % 4) {
                case 0: source.erase(at, span); break;
                case 1: source.insert(at, source.substr(random() % source.size(), span)); break;
                // The literal holds 17 characters before its terminator, so the remainder must
                // change along with it.
                case 2: source[at] = "():=,+-\"'\n$%&#.x1"[random() % 17]; break;
                default: source.insert(at, WORDS[random() % WORDS.size()]); break;
            }
        }
        compile_never_fails(source);
    }
}

// Sizes are chosen so that recursion without a depth limit, in parsing, checking, printing or
// destroying the tree, would risk exhausting the stack.
TEST(Robustness, PathologicalNesting) {
    compile_never_fails("x = " + std::string(100000, '('));
    compile_never_fails("x = " + std::string(5000, '-') + "1");
    compile_never_fails("x = " + std::string(5000, 'N') + "1");  // one long name
    std::string chain = "x = 1";
    // No brackets here, yet a tree with one node per + leans 50000 levels deep.
    for (int index = 0; index < 50000; ++index) chain += " + 1";
    compile_never_fails(chain);
    std::string nots = "x = ";
    for (int index = 0; index < 20000; ++index) nots += "NOT ";
    compile_never_fails(nots + "1");
    std::string blocks;
    // Opens 10000 blocks and closes none.
    for (int index = 0; index < 5000; ++index) blocks += "IF a THEN\nFOR i = 1 TO 2\n";
    compile_never_fails(blocks);
    std::string inline_ifs = "IF a THEN ";
    // Single-line IFs need no END IF, so this nesting, unlike the blocks above, is complete.
    for (int index = 0; index < 5000; ++index) inline_ifs += "IF a THEN ";
    compile_never_fails(inline_ifs + "x = 1");
}

TEST(Robustness, ErrorFloodStopsAtTheCap) {
    // Syntax errors at the end, type errors before them: the cut-off note still comes last.
    std::string source;
    for (int index = 0; index < 1000; ++index) source += "x$ = 1\n";
    // The flood must exceed the cap for the note to appear; 1010 faulty lines are the supply.
    for (int index = 0; index < 10; ++index) source += "GOTO\n";
    const auto result = compile_front(source, "t.bas", IncludeReader{});
    // Stops the test here on a mismatch, so back() and front() below have elements to read.
    ASSERT_EQ(result.diagnostics.size(), Diagnostics::MAXIMUM_ERRORS + 1);
    EXPECT_EQ(result.diagnostics.back().message, Diagnostics::TOO_MANY_ERRORS);
    // The assignments stand first in the source, so a type error must open the list even if the
    // GOTO errors were found earlier.
    EXPECT_EQ(result.diagnostics.front().message, "Type mismatch");
}

}  // namespace
}  // namespace basrun::compiler
