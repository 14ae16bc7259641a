/*
 * Builds programs from two BASIC modules, mostly runs them, and checks what the linking step must
 * get right: calls between modules, shared COMMON storage, separate error handlers and the link
 * messages. The first source is the main module, and variables are read from it until the test
 * sets run->module to 1. The readers look names up per module, so the same storage can be checked
 * under the different names that each module gives it. Programs that should end quietly go through
 * run_ok; the one that should report an error uses compile_and_run_modules directly.
 */
#include <gtest/gtest.h>

#include "abi/module_formats.h"
#include "codegen_program_run.h"

using namespace basrun;
using namespace basrun::testing;
using compiler::SourceModule;

namespace {

// The main module calls a SUB and FUNCTIONs of the other; both share the blank COMMON by
// position, and the other module's static array is there before its first call.
TEST(CodegenModules, CallsAcrossModulesAndCommonByPosition) {
    // The two COMMON lists agree in order and type but not in names, so only the position can
    // connect cnt% with count%, label$ with name$ and arr% with values%.
    const char* main_source =
        "DECLARE SUB addto (total%, n%)\n"
        "DECLARE FUNCTION twice& (x&)\n"
        "DECLARE FUNCTION greet$ (who$)\n"
        "COMMON SHARED cnt%, label$, arr%()\n"
        "DIM arr%(5)\n"
        "cnt% = 5: label$ = \"main\": arr%(3) = 30\n"
        "t% = 1: addto t%, 41\n"
        "d& = twice&(21) + 1\n"
        "g$ = greet$(\"Al\")\n";
    // stat% is declared in the module-level code of the second module but used in its SUB, and
    // calls% is seen there through DIM SHARED.
    const char* util_source =
        "COMMON SHARED count%, name$, values%()\n"
        "DIM stat%(4)\n"
        "DIM SHARED calls%\n"
        "SUB addto (total%, n%)\n"
        "  stat%(2) = stat%(2) + n%\n"
        "  total% = total% + stat%(2) + values%(3)\n"
        "  count% = count% * 10: name$ = name$ + \"+util\": calls% = calls% + 1\n"
        "END SUB\n"
        "FUNCTION twice& (x&)\n"
        "  twice& = x& * 2\n"
        "END FUNCTION\n"
        "FUNCTION greet$ (who$)\n"
        "  greet$ = \"Hi \" + who$ + \" from \" + name$\n"
        "END FUNCTION\n";
    auto run = run_ok({{main_source, "MAIN.BAS", {}}, {util_source, "UTIL.BAS", {}}});
    // The check in run_ok is not fatal, and without a compiled program there is no session to read
    // from, so the test has to stop here by itself.
    if (!run->compile.compiled) return;
    // stat%(2) goes from 0 to 41, and total% becomes 1 + 41 + 30 = 72.
    EXPECT_EQ(run->integer("T"), 72) << "1 + 41 + the COMMON array's element 30";
    EXPECT_EQ(run->long_value("D"), 43);
    EXPECT_EQ(run->integer("CNT"), 50) << "the other module's COMMON variable at the same place";
    EXPECT_EQ(run->string_value("LABEL"), "main+util");
    // greet$ runs after addto, so it already sees the label with "+util" appended.
    EXPECT_EQ(run->string_value("G"), "Hi Al from main+util");
    // From here on the names are looked up in the second module.
    run->module = 1;
    EXPECT_EQ(run->integer("CALLS"), 1);
    EXPECT_EQ(run->integer("COUNT"), 50);
}

// Each module has its own ON ERROR handler, in its own module-level code.
TEST(CodegenModules, ErrorHandlersBelongToTheirModule) {
    const char* main_source =
        "DECLARE SUB risky ()\n"
        "ON ERROR GOTO mainhandler\n"
        "risky\n"
        "ERROR 5\n"
        "after% = 1\n"
        "END\n"
        "mainhandler:\n"
        "m% = ERR: RESUME NEXT\n";
    // ERROR 7 adds 7 in the handler, RESUME NEXT goes back into the SUB, and the next statement
    // adds 10: 17 shows that both the handler and the return to the SUB worked.
    const char* util_source =
        "DIM SHARED trapped%\n"
        "SUB risky\n"
        "  ON ERROR GOTO utilhandler\n"
        "  ERROR 7\n"
        "  trapped% = trapped% + 10\n"
        "END SUB\n"
        "utilhandler:\n"
        "trapped% = trapped% + ERR: RESUME NEXT\n";
    auto run = run_ok({{main_source, "MAIN.BAS", {}}, {util_source, "UTIL.BAS", {}}});
    if (!run->compile.compiled) return;
    // The SUB installed its own handler before the main module raised error 5, so a single handler
    // for the whole program would have left m% at 0.
    EXPECT_EQ(run->integer("M"), 5) << "the main module's handler, untouched by the other's ON ERROR";
    EXPECT_EQ(run->integer("AFTER"), 1);
    run->module = 1;
    EXPECT_EQ(run->integer("TRAPPED"), 17);
}

TEST(CodegenModules, AnUntrappedErrorNamesItsModule) {
    // The program is meant to print an error report, which run_ok would reject, so it is run
    // without that check. Both modules have numbered lines, and the report has to name the line
    // and the module in which the addition 32767 + 1 happened.
    auto run = compile_and_run_modules({{"DECLARE SUB boom ()\n10 boom\n", "MAIN.BAS", {}},
                                        {"SUB boom\n20 x% = 32767: x% = x% + 1\nEND SUB\n", "TOOLS.BAS", {}}});
    ASSERT_TRUE(run->compile.compiled) << joined(run->compile.messages);
    EXPECT_NE(run->output.find("Overflow in line 20 of module TOOLS"), std::string::npos) << run->output;
}

// A named block is matched by its name, wherever it lies among the blocks; only the blank
// block counts as the COMMON that CHAIN keeps.
TEST(CodegenModules, NamedCommonBlocks) {
    // The blank block stands between the two named ones, and the second module lists the named
    // blocks in the opposite order. Matching by position would multiply the wrong variables.
    const char* main_source =
        "DECLARE SUB bump ()\n"
        "COMMON /first/ a%\n"
        "COMMON SHARED z&\n"
        "COMMON /second/ b%, c%\n"
        "a% = 1: b% = 2: c% = 3: z& = 4: bump\n";
    const char* util_source =
        "COMMON SHARED /second/ q%, r%\n"
        "COMMON SHARED /first/ p%\n"
        "SUB bump\n"
        "  p% = p% * 10: q% = q% * 100: r% = r% * 1000\n"
        "END SUB\n";
    auto run = run_ok({{main_source, "MAIN.BAS", {}}, {util_source, "UTIL.BAS", {}}});
    if (!run->compile.compiled) return;
    // With the blocks matched by name the factors fall as 1 * 10, 2 * 100 and 3 * 1000, while z&,
    // which the second module does not mention, keeps its 4.
    EXPECT_EQ(run->integer("A"), 10);
    EXPECT_EQ(run->integer("B"), 200);
    EXPECT_EQ(run->integer("C"), 3000);
    EXPECT_EQ(run->long_value("Z"), 4);
    // The first code segment begins with the main module's header, where the length is stored low
    // byte first. One LONG makes 4; the three INTEGERs of the named blocks would add 6 more if
    // they were counted.
    const auto& header = run->compile.compiled->image.code.front();
    EXPECT_EQ(
        header[basrun::abi::module_header::COMMON_LENGTH] | header[basrun::abi::module_header::COMMON_LENGTH + 1] << 8,
        4)
        << "the blank COMMON's length: z&";
    // The source declares /first/ before the blank block, so this order is made by the compiler
    // and does not follow from the text.
    EXPECT_EQ(run->offset_of("Z", '&'), run->compile.compiled->image.layout.variables.front())
        << "the blank COMMON comes first in the main module's variables";
}

// Programs that compile module by module but do not fit together. They are only compiled, never
// run. A position points to the call for a routine that is not defined, to the DECLARE for a
// mismatch, and to the entry itself for COMMON: in "COMMON x%, y&" the name y starts in column 12.
TEST(CodegenModules, LinkErrors) {
    struct Case {
        const char* name;
        std::vector<SourceModule> sources;
        const char* message;
    };
    const Case cases[] = {
        {"a declared SUB nobody defines",
         {{"DECLARE SUB later ()\nlater\n", "MAIN.BAS", {}}},
         "MAIN.BAS:2:1: Subprogram not defined: LATER"},
        {"a declared FUNCTION nobody defines",
         {{"DECLARE FUNCTION g% (x%)\ny% = 1 + g%(1)\n", "MAIN.BAS", {}}},
         "MAIN.BAS:2:10: Function not defined: G"},
        {"a DECLARE that does not match the other module",
         {{"DECLARE SUB s (a%)\ns 1\n", "MAIN.BAS", {}}, {"SUB s (a!)\nEND SUB\n", "UTIL.BAS", {}}},
         "MAIN.BAS:1:1: DECLARE does not match the definition of S in module UTIL"},
        {"a FUNCTION of another type",
         {{"DECLARE FUNCTION f& ()\nx& = f&\n", "MAIN.BAS", {}}, {"FUNCTION f% ()\nEND FUNCTION\n", "UTIL.BAS", {}}},
         "MAIN.BAS:1:1: DECLARE does not match the definition of F in module UTIL"},
        {"a SUB defined twice",
         {{"SUB s\nEND SUB\n", "MAIN.BAS", {}}, {"SUB s\nEND SUB\n", "UTIL.BAS", {}}},
         "UTIL.BAS:1:1: Duplicate definition of S: module MAIN defines it too"},
        {"COMMON entries of other types",
         {{"COMMON a%, b$\n", "MAIN.BAS", {}}, {"COMMON x%, y&\n", "UTIL.BAS", {}}},
         "UTIL.BAS:1:12: COMMON does not match module MAIN: Y (LONG) takes the place of B (STRING)"},
        {"a COMMON array against a variable",
         {{"COMMON a%\n", "MAIN.BAS", {}}, {"COMMON v%()\n", "UTIL.BAS", {}}},
         "UTIL.BAS:1:8: COMMON does not match module MAIN: V (array of INTEGER) takes the place of A (INTEGER)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = compiler::compile_modules(c.sources);
        EXPECT_FALSE(result.compiled);
        // The comparison is exact, so a second message caused by the same mistake would fail the
        // case too. The newline is the one that joined puts after each message.
        EXPECT_EQ(joined(result.messages), std::string(c.message) + "\n");
    }
}

}  // namespace
