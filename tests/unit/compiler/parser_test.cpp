/*
 * Feeds BASIC source to the parser and compares the printed tree and its diagnostics with expected
 * text. Both tables go through parse_to_text, which puts the tree first and then appends each
 * diagnostic, so one string comparison covers structure, message, position and order. The single
 * tests below the tables call parse_program with an include reader of their own, or repeat a
 * construct until a parser limit is reached. The parser does no name or type checks here: jumps to
 * undefined labels and calls to undefined procedures print as ordinary statements.
 */
#include <gtest/gtest.h>

#include "front_end_test_support.h"

namespace basrun::compiler {
namespace {

using testing::parse_to_text;

// Source, and the tree printed as S-expressions followed by " | message@line:column" for each
// diagnostic.
struct ParseCase {
    const char* source;
    // Names and keywords in the tree are upper case or the printer's own words, and an operand
    // that was left out prints as "_". The text must match to the last space.
    const char* expected;
};

// An empty fixture that only gives the table its own suite name. Cases added here must parse
// without errors; those that report something belong with ParserErrors.
class ParserStatements : public ::testing::TestWithParam<ParseCase> {};

// No row of this table contains " | ", so an unexpected diagnostic fails the comparison by its
// appended text even when the tree is right. That is why there is no separate check for errors.
TEST_P(ParserStatements, BuildsTree) {
    EXPECT_EQ(parse_to_text(GetParam().source), GetParam().expected) << GetParam().source;
}

// Some rows pin down precedence. In x = -a ^ -b the power binds tighter than the minus before it,
// while its right operand takes a minus of its own, giving neg (^ A (neg B)). NOT a = b AND c
// negates the comparison first and then applies AND. An ELSE on one line belongs to the nearest
// IF, and NEXT j, i closes both loops, inner first. A parenthesised argument keeps its group node
// in foo 1, (a), because the parentheses later decide between reference and copy. &HB800 prints as
// 47104 - 65536 = -18432.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, ParserStatements,
    ::testing::Values(
        ParseCase{"a = 1 + 2 * 3", "(let A (+ 1 (* 2 3)))"}, ParseCase{"LET a$ = \"x\"", "(let A$ \"x\")"},
        ParseCase{"PRINT", "(print)"}, ParseCase{"PRINT \"x\"; a, b$;", "(print \"x\" ; A , B$ ;)"},
        ParseCase{"PRINT TAB(5); SPC(2); 1", "(print (TAB 5) ; (SPC 2) ; 1)"},
        ParseCase{"PRINT USING f$ + \"#\"; a, b$; 3", "(print-using (+ F$ \"#\") A , B$ ; 3)"},
        ParseCase{"PRINT USING \"##\", 1;", "(print-using \"##\" 1 ;)"},
        ParseCase{"WRITE 1, \"a\", b", "(write 1 \"a\" B)"}, ParseCase{"WRITE a; b, c", "(write A ; B C)"},
        ParseCase{"IF a THEN b = 1 ELSE 200", "(if (then A (let B 1)) (else (goto 200)))"},
        ParseCase{"IF a THEN 100 ELSE b = 2: c = 3", "(if (then A (goto 100)) (else (let B 2) (let C 3)))"},
        ParseCase{"IF a GOTO 100", "(if (then A (goto 100)))"},
        ParseCase{"IF a THEN IF b THEN c = 1 ELSE c = 2", "(if (then A (if (then B (let C 1)) (else (let C 2)))))"},
        ParseCase{"IF a THEN\n b=1\nELSEIF c THEN\n b=2\nELSE\n b=3\nEND IF",
                  "(if (then A (let B 1)) (elseif C (let B 2)) (else (let B 3)))"},
        ParseCase{"IF a THEN\nEND IF", "(if (then A))"},
        ParseCase{"FOR i = 1 TO 10 STEP 2\n FOR j = 1 TO 3\n PRINT i; j\nNEXT j, i",
                  "(for I 1 10 (step 2) (for J 1 3 (print I ; J)))"},
        ParseCase{"FOR i = 1 TO 3: NEXT", "(for I 1 3)"},
        ParseCase{"SELECT CASE x\nCASE 1, 2 TO 3, IS > 5\n PRINT 1\nCASE ELSE\n PRINT 2\nEND SELECT",
                  "(select X (case (1 (to 2 3) (is > 5)) (print 1)) (case-else (print 2)))"},
        ParseCase{"SELECT CASE a$\n' comment\nCASE \"a\"\nEND SELECT", "(select A$ (case (\"a\")))"},
        ParseCase{"DO WHILE a < 3\n a = a + 1\nLOOP", "(do-while (< A 3) (let A (+ A 1)))"},
        ParseCase{"DO UNTIL a\nLOOP", "(do-until A)"}, ParseCase{"DO\nLOOP WHILE a", "(do-loop-while A)"},
        ParseCase{"DO\nLOOP UNTIL a", "(do-loop-until A)"}, ParseCase{"DO\n EXIT DO\nLOOP", "(do (exit do))"},
        ParseCase{"WHILE x: x = x - 1: WEND", "(while X (let X (- X 1)))"},
        ParseCase{"10 GOTO 10\nfoo: GOSUB foo: RETURN", "(label 10) (goto 10) (label FOO) (gosub FOO) (return)"},
        ParseCase{"RETURN 10", "(return 10)"}, ParseCase{"ON x GOTO 10, 20, lab", "(on-goto X 10 20 LAB)"},
        ParseCase{"ON x + 1 GOSUB 10", "(on-gosub (+ X 1) 10)"},
        ParseCase{"END: STOP: SYSTEM: TRON: TROFF", "(end) (stop) (system) (tron) (troff)"},
        ParseCase{"ON ERROR GOTO handler\nON ERROR GOTO 0", "(on-error-goto HANDLER) (on-error-goto 0)"},
        ParseCase{"RESUME: RESUME 0: RESUME NEXT: RESUME foo: RESUME 100",
                  "(resume) (resume) (resume-next) (resume FOO) (resume 100)"},
        ParseCase{"ERROR 5 + 1", "(error (+ 5 1))"}, ParseCase{"DIM a, b AS INTEGER", "(dim A (B AS INTEGER))"},
        ParseCase{"DIM SHARED a(10), b(1 TO 5, 3) AS INTEGER, c AS STRING * 8",
                  "(dim shared (A() (10)) ((B() (1 5) (3)) AS INTEGER) (C AS STRING*8))"},
        ParseCase{"REDIM SHARED x(n TO m): ERASE x, y: OPTION BASE 1",
                  "(redim shared (X() (N M))) (erase (X()) (Y())) (option-base 1)"},
        ParseCase{"CONST pi = 3.14, e# = 2.7", "(const (PI 3.14) (E# 2.7))"},
        ParseCase{"COMMON SHARED a, b()", "(common shared A (B()))"},
        ParseCase{"COMMON /blk/ c AS INTEGER", "(common (C AS INTEGER))"},
        ParseCase{"SUB s\n SHARED a, b() AS LONG\n STATIC c, d()\nEND SUB",
                  "(sub S () (shared A ((B()) AS LONG)) (static C (D())))"},
        ParseCase{"DEFINT A-Z, X: DEFLNG L: DEFSNG S: DEFDBL D: DEFSTR T-U",
                  "(def INTEGER A-Z X-X) (def LONG L-L) (def SINGLE S-S) (def DOUBLE D-D) (def STRING T-U)"},
        ParseCase{"TYPE t\n a AS INTEGER\n b AS STRING * 5\n c AS other\nEND TYPE",
                  "(type T (A AS INTEGER) (B AS STRING*5) (C AS OTHER))"},
        ParseCase{"SUB foo (a, b() AS LONG) STATIC\n EXIT SUB\nEND SUB",
                  "(sub FOO (A (B() AS LONG)) static (exit sub))"},
        ParseCase{"FUNCTION f% (x)\n f% = x: EXIT FUNCTION\nEND FUNCTION",
                  "(function F% (X) (let F% X) (exit function))"},
        ParseCase{"DEF FNsq (x) = x * x", "(def-fn FNSQ (X) (let FNSQ (* X X)))"},
        ParseCase{"DEF FNb (x)\n FNb = 1: EXIT DEF\nEND DEF", "(def-fn FNB (X) (let FNB 1) (exit def))"},
        ParseCase{"DECLARE SUB foo (a, b())", "(declare-sub FOO (A B()))"},
        ParseCase{"DECLARE FUNCTION f# ()", "(declare-function F# ())"}, ParseCase{"DECLARE SUB g", "(declare-sub G)"},
        ParseCase{"foo 1, (a), b()", "(call FOO 1 (group A) (B))"}, ParseCase{"foo", "(call FOO)"},
        ParseCase{"CALL foo(1, a)", "(call FOO 1 A)"}, ParseCase{"CALL foo", "(call FOO)"},
        ParseCase{"MID$(a$, 2, 1) = \"x\"", "(let (MID$ A$ 2 1) \"x\")"},
        ParseCase{"LSET a$ = \"b\": RSET c.d = e$", "(lset A$ \"b\") (rset C.D E$)"},
        ParseCase{"SWAP a(1), b.c", "(swap (A 1) B.C)"}, ParseCase{"INPUT a, b$(2)", "(input A (B$ 2))"},
        ParseCase{"INPUT ; \"Name\", n$", "(input; \"Name\", N$)"},
        ParseCase{"INPUT #1, x: LINE INPUT #2, l$", "(input #1 X) (line-input #2 L$)"},
        ParseCase{"LINE INPUT \"p\"; l$", "(line-input \"p\"; L$)"},
        ParseCase{"READ a, b.c: DATA 1, \"x:y\", z: RESTORE: RESTORE 10",
                  "(read A B.C) (data \"1, \"x:y\", z\") (restore) (restore 10)"},
        ParseCase{"RANDOMIZE: DATE$ = \"1-2-1990\": TIME$ = t$", "(randomize) (date$= \"1-2-1990\") (time$= T$)"},
        ParseCase{"POKE 1, 2: DEF SEG = &HB800: DEF SEG", "(poke 1 2) (def-seg -18432) (def-seg)"},
        ParseCase{"FILES: FILES \"*.*\": KILL k$: NAME a$ AS \"b\": RESET",
                  "(files _) (files \"*.*\") (kill K$) (name A$ \"b\") (reset)"},
        ParseCase{"CHDIR \"a\": MKDIR \"b\": RMDIR \"c\"", "(chdir \"a\") (mkdir \"b\") (rmdir \"c\")"},
        ParseCase{"BLOAD \"p\": BLOAD \"p\", 4: BSAVE \"p\", 0, n",
                  "(bload \"p\" _) (bload \"p\" 4) (bsave \"p\" 0 N)"},
        ParseCase{"' $DYNAMIC\nDIM a(n)\nREM $STATIC", "($dynamic) (dim (A() (N))) ($static)"},
        ParseCase{"a.b.c = x(1).f.g", "(let A.B.C (X 1).F.G)"},
        ParseCase{"x = NOT a = b AND c", "(let X (AND (not (= A B)) C))"},
        ParseCase{"x = -a ^ -b", "(let X (neg (^ A (neg B))))"}, ParseCase{"x = (a + b) * c", "(let X (* (+ A B) C))"},
        ParseCase{"CLS: CLS 2: LOCATE , , 1: COLOR 14, , 1", "(cls _) (cls 2) (locate _ _ 1 _ _) (color 14 _ 1)"},
        ParseCase{"KEY ON: KEY OFF: KEY LIST: WIDTH 40: WIDTH , 43",
                  "(key on _) (key off _) (key list _) (width 40 _) (width _ 43)"},
        ParseCase{"x = SCREEN(1, 2) + SCREEN(a, b, 1) + CSRLIN + POS(0)",
                  "(let X (+ (+ (+ (SCREEN 1 2) (SCREEN A B 1)) CSRLIN) (POS 0)))"},
        ParseCase{"VIEW PRINT: VIEW PRINT a TO 20", "(view-print) (view-print A 20)"},
        ParseCase{"VIEW: VIEW (1, 2)-(3, 4): VIEW SCREEN (1, 2)-(3, 4), , 7",
                  "(view) (view (point 1 2) (point 3 4) _ _) (view screen (point 1 2) (point 3 4) _ 7)"},
        ParseCase{"WINDOW: WINDOW SCREEN (-1, 1.5)-(a, b)",
                  "(window) (window screen (point (neg 1) 1.5) (point A B))"}));

// Uses the same ParseCase layout, but the expected text normally goes on with diagnostics after
// the tree. If the whole statement is dropped, the text starts with " | ".
class ParserErrors : public ::testing::TestWithParam<ParseCase> {};

// Comparing the tree as well as the messages checks recovery: what was kept of the broken
// statement, and whether the statements after it were still parsed. Some rows expect no diagnostic
// at all; they are valid forms kept beside their broken relatives.
TEST_P(ParserErrors, ReportsAndRecovers) {
    EXPECT_EQ(parse_to_text(GetParam().source), GetParam().expected) << GetParam().source;
}

// An expression that cannot be read is replaced by 0, so PRINT ( still gives (print 0). Where too
// little is left the statement is dropped and parsing resumes after the next colon or line end. An
// error at the end of a line points one column past the text: PRINT ( has 7 characters, so column
// 8. A block left open is reported where it began. For GET and PUT, a comma directly inside the
// first parentheses means coordinates; in PUT (f(1, 2)), , x the comma is nested deeper, so the
// parentheses hold a file number.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserErrors,
    ::testing::Values(
        ParseCase{"NEXT", " | NEXT without FOR@1:1"},
        ParseCase{"FOR i = 1 TO 3\nWEND", "(for I 1 3) | FOR without NEXT@1:1 | WEND without WHILE@2:1"},
        ParseCase{"PRINT (", "(print 0) | expected an expression at end of line@1:8"},
        ParseCase{"PLAY \"x\"", " | PLAY is not supported yet@1:1"},
        ParseCase{"NAME \"a\", \"b\"", " | expected AS before ','@1:9"},
        ParseCase{"BSAVE \"a\", 1", " | expected ',' at end of line@1:13"},
        ParseCase{"PRINT USING \"#\"; ", "(print-using \"#\" 0) | expected an expression at end of line@1:18"},
        ParseCase{"PRINT USING \"#\"; 1, , 2", "(print-using \"#\" 1 , 0 ,) | expected an expression before ','@1:21"},
        ParseCase{"PRINT # 1, USING \"#\"; 1", "(print-using #1 \"#\" 1)"},
        ParseCase{"LPRINT USING \"#\"; 1", "(lprint-using \"#\" 1)"},
        ParseCase{"LPRINT a; TAB(3), b", "(lprint A ; (TAB 3) , B)"}, ParseCase{"WIDTH LPRINT 40", "(width-lprint 40)"},
        ParseCase{"PRINT #1, a", "(print #1 A)"},
        ParseCase{"OPEN \"x\" FOR UPDATE AS #1",
                  " | expected INPUT, OUTPUT, APPEND, RANDOM or BINARY before 'UPDATE'@1:14"},
        ParseCase{"OPEN \"x\" FOR INPUT ACCESS AS #1", " | expected READ or WRITE before 'AS'@1:27"},
        ParseCase{"OPEN \"x\" FOR INPUT #1", " | expected AS before '#'@1:20"},
        ParseCase{"OPEN \"x\" AS #1", " | expected FOR or ',' before 'AS'@1:10"},
        ParseCase{"OPEN \"x\" FOR RANDOM ACCESS READ WRITE LOCK WRITE AS 2 LEN = 9", "(open \"x\" 8964 #2 9)"},
        ParseCase{"OPEN \"r\", #1, f$, 20", "(open \"r\" #1 F$ 20)"}, ParseCase{"CLOSE #1, 2", "(close 1 2)"},
        ParseCase{"WIDTH #1, 20", "(width #1 20)"}, ParseCase{"WIDTH 80", "(width 80 _)"},
        // GET and PUT of files in every form, "#" optional; coordinates make them graphics.
        ParseCase{"GET #1, r&, a$(2)", "(get #1 R& (A$ 2))"}, ParseCase{"GET 1, , v.f", "(get #1 _ V.F)"},
        ParseCase{"PUT #n", "(put #N _ _)"}, ParseCase{"PUT 2, 7", "(put #2 7 _)"},
        ParseCase{"GET (n), 3", "(get #(group N) 3 _)"},
        ParseCase{"PUT #1, , ", "(put #1 _ 0) | expected an expression at end of line@1:11"},
        ParseCase{"GET (1, 2)-(3, 4), a: PRINT 1", "(print 1) | GET (graphics) is not supported yet@1:1"},
        ParseCase{"PUT STEP(1, 2), a", " | PUT (graphics) is not supported yet@1:1"},
        ParseCase{"PUT (f(1, 2)), , x", "(put #(group (F 1 2)) _ X)"},
        ParseCase{"FIELD #1, 4 AS a$, w AS b$(3)", "(field #1 (as 4 A$) (as W (B$ 3)))"},
        ParseCase{"FIELD 1", " | expected ',' at end of line@1:8"},
        ParseCase{"FIELD #1, 4 a$", " | expected AS before 'A$'@1:13"}, ParseCase{"LOCK #1", "(lock #1)"},
        ParseCase{"LOCK 1, r", "(lock #1 (to R _))"}, ParseCase{"UNLOCK #1, 2 TO 5", "(unlock #1 (to 2 5))"},
        ParseCase{"UNLOCK 1, TO 5", "(unlock #1 (to _ 5))"},
        ParseCase{"ON KEY(1) GOSUB 10", " | ON KEY is not supported yet@1:1"},
        ParseCase{"ON TIMER(1) GOSUB 10", " | ON TIMER is not supported yet@1:1"},
        ParseCase{"IF a THEN\nb = 1", "(if (then A (let B 1))) | IF without END IF@1:1"},
        ParseCase{"DO WHILE a\nLOOP UNTIL b", "(do-loop-until B) | DO and LOOP cannot both have a condition@2:6"},
        ParseCase{"FOR i = 1 TO 3\nNEXT j", "(for I 1 3) | NEXT variable does not match FOR I@2:6"},
        ParseCase{"x = = 1", "(let X (= 0 1)) | expected an expression before '='@1:5"},
        ParseCase{"SUB a\nSUB b\nEND SUB\nEND SUB", "(sub A () (sub B ())) | SUB definition inside another block@2:1"},
        ParseCase{"x = (1\nPRINT 2\ny = 3 +\nz = 4",
                  "(let X 1) (print 2) (let Y (+ 3 0)) (let Z 4) | expected ')' at end of line@1:7 | expected an "
                  "expression at end of line@3:8"},
        ParseCase{"SELECT CASE x\nPRINT 1\nCASE 1\nEND SELECT",
                  "(select X (case (1))) | statement outside CASE in SELECT CASE@2:1"},
        ParseCase{"CIRCLE (1, 2), 3: PRINT 1", "(print 1) | CIRCLE is not supported yet@1:1"},
        ParseCase{"LINE (1, 2)-(3, 4): PRINT 1", "(print 1) | LINE is not supported yet@1:1"},
        ParseCase{"WIDTH #1, 20: WIDTH \"SCRN:\", 40: WIDTH LPRINT 80",
                  "(width #1 20) (width \"SCRN:\" 40) (width-lprint 80)"},
        ParseCase{"VIEW STEP (1, 2)-(3, 4)",
                  "(view (step 1 2) (point 3 4) _ _) | STEP is not allowed here before 'STEP'@1:6"},
        ParseCase{"WINDOW (1, 2)", " | expected '-' at end of line@1:14"},
        ParseCase{"VIEW PRINT 1", " | expected TO at end of line@1:13"},
        ParseCase{"LINE INPUT a$, b$", "(line-input A$ B$) | LINE INPUT takes one string variable@1:1"},
        ParseCase{"INPUT \"x\" a", " | expected ; or , after the prompt before 'A'@1:11"},
        ParseCase{"END SUB", " | END SUB without SUB@1:1"}, ParseCase{"ELSE", " | ELSE without IF@1:1"},
        ParseCase{"LOOP", " | LOOP without DO@1:1"}, ParseCase{"CASE 1", " | CASE without SELECT@1:1"},
        ParseCase{"GOTO", " | expected a line number or label at end of line@1:5"},
        ParseCase{"EXIT", " | expected FOR, DO, SUB, FUNCTION or DEF after EXIT at end of line@1:5"},
        ParseCase{"DIM 5", " | expected a variable name before '5'@1:5"},
        ParseCase{"x = 1 2", "(let X 1) | expected end of statement before '2'@1:7"},
        ParseCase{"x = 1 2#", "(let X 1) | expected end of statement before '2#'@1:7"},
        ParseCase{"x = 1 y!", "(let X 1) | expected end of statement before 'Y!'@1:7"},
        // A reserved word used as a name is one error; the rest of its statement says nothing.
        ParseCase{"KEY = 1: PRINT 2", "(print 2) | KEY is a reserved word@1:1"},
        ParseCase{"y = KEY + 1 2", "(let Y 0) | KEY is a reserved word@1:5"},
        ParseCase{"DIM a, KEY AS INTEGER, 3", " | KEY is a reserved word@1:8"},
        ParseCase{"FOR KEY = 1 TO 3: NEXT", "(for _ _ _) | KEY is a reserved word@1:5"},
        ParseCase{"DEF FNa(KEY) = 1: PRINT 2", "(print 2) | KEY is a reserved word@1:9"},
        ParseCase{"SUB KEY\nEND SUB", "(sub  ()) | KEY is a reserved word@1:5"},
        ParseCase{"OPTION BASE 2", " | expected 0 or 1 after OPTION BASE before '2'@1:13"},
        ParseCase{"DEFINT 1", " | expected a letter before '1'@1:8"},
        ParseCase{"DEF x", " | expected SEG or an FN name after DEF before 'X'@1:5"},
        ParseCase{"WHILE 1\nDO\nWEND", "(while 1 (do)) | DO without LOOP@2:1"},
        // A statement that is one routine call takes exactly its arguments.
        ParseCase{"POKE 1: PRINT 2", "(print 2) | expected ',' before ':'@1:7"},
        ParseCase{"POKE 1, 2, 3", "(poke 1 2) | expected end of statement before ','@1:10"},
        ParseCase{"END 5", "(end) | expected end of statement before '5'@1:5"},
        ParseCase{"ERROR", "(error 0) | expected an expression at end of line@1:6"}));

// Covers an include that can be read and one that cannot. Statements of the included file must
// land between those around the metacommand, and each diagnostic must name the file its text came
// from.
TEST(Parser, IncludeFilesAreParsedInPlaceWithTheirOwnPositions) {
    Program program;
    Diagnostics diagnostics;
    // The reader gets the name as written between the quotes and answers with the file's text, or
    // with nullopt when there is no such file. The parser turns nullopt into a diagnostic and goes
    // on.
    const IncludeReader reader = [](const std::string& name) -> std::optional<std::string> {
        // The second line is broken on purpose, and the text has no final line end, so the parser
        // must also close the statement before it returns to the including file.
        if (name == "defs.bi") return std::string("CONST limit = 5\nx = (");
        return std::nullopt;
    };
    parse_program("PRINT 1\n' $INCLUDE: 'defs.bi'\nPRINT 2\n'$INCLUDE: 'missing.bi'", "main.bas", reader, program,
                  diagnostics);
    // CONST and x = 0 come from defs.bi and sit between the two PRINTs. The include that could not
    // be read adds nothing to the tree.
    EXPECT_EQ(print_block(program.body), "(print 1) (const (LIMIT 5)) (let X 0) (print 2)");
    // One entry for the main source and one for defs.bi; a file that could not be read gets no
    // entry. names[1] is read next, so the size has to be asserted.
    ASSERT_EQ(program.files.names.size(), 2u);
    EXPECT_EQ(program.files.names[1], "defs.bi");
    ASSERT_EQ(diagnostics.entries().size(), 2u);
    EXPECT_EQ(format_diagnostic(program.files, diagnostics.entries()[0]),
              "defs.bi:2:6: expected an expression at end of line");
    EXPECT_EQ(format_diagnostic(program.files, diagnostics.entries()[1]),
              "main.bas:4:2: cannot read include file 'missing.bi'");
}

// Guards against endless inclusion. The parser must give up after a fixed number of files and
// report that once, rather than once for each file still open.
TEST(Parser, SelfIncludingFileStopsAtTheLimit) {
    Program program;
    Diagnostics diagnostics;
    // The name is ignored and every request gets the same including line, so the supply never ends
    // and only the parser's own limit can stop it.
    const IncludeReader reader = [](const std::string&) -> std::optional<std::string> {
        return std::string("' $INCLUDE: 'self.bi'");
    };
    parse_program("' $INCLUDE: 'self.bi'", "main.bas", reader, program, diagnostics);
    ASSERT_EQ(diagnostics.entries().size(), 1u);
    EXPECT_EQ(diagnostics.entries()[0].message, "too many $INCLUDE files (is a file including itself?)");
    // The extra one is the main source, which has an entry in the table but does not count towards
    // MAXIMUM_INCLUDED_FILES.
    EXPECT_EQ(program.files.names.size(), static_cast<std::size_t>(Parser::MAXIMUM_INCLUDED_FILES) + 1);
}

// Each line fails in its own way, and none may hide the next. GOTO without a target leaves no
// statement, while FOR without a variable still opens a block with empty operands. NEXT can
// therefore close it and adds no error of its own; if FOR were dropped, a false "NEXT without FOR"
// would follow. The last line shows that normal parsing is back.
TEST(Parser, ReportsEveryBrokenStatementInOneRun) {
    const auto text = parse_to_text("x = \nPRINT )\nGOTO\nFOR\nNEXT\nWEND\ny = 1");
    EXPECT_EQ(text,
              "(let X 0) (print 0) (for _ _ _) (let Y 1)"
              " | expected an expression at end of line@1:5"
              " | expected an expression before ')'@2:7"
              " | expected a line number or label at end of line@3:5"
              " | expected a variable at end of line@4:4"
              " | WEND without WHILE@6:1");
}

TEST(Parser, LimitsNestingWithADiagnostic) {
    // The 200 open parentheses are also never closed. The test looks only for the message and its
    // line, leaving the column free, so the depth limit can change without an edit here as long as
    // 200 stays above it.
    const auto deep = parse_to_text("x = " + std::string(200, '(') + "1");
    EXPECT_NE(deep.find("| expression too complex@1:"), std::string::npos) << deep;
    std::string loops;
    // The <= gives one loop more than MAXIMUM_BLOCK_DEPTH, the smallest number that must be
    // refused. The loops have no WEND, so other diagnostics may come as well, and the text is
    // searched rather than compared whole.
    for (int index = 0; index <= Parser::MAXIMUM_BLOCK_DEPTH; ++index) loops += "WHILE 1\n";
    const auto nested = parse_to_text(loops);
    EXPECT_NE(nested.find("| blocks nested too deeply@"), std::string::npos) << nested;
    std::string chain = "x = 1";
    // Again one more than the limit, but without any parentheses. Operators of equal rank group to
    // the left, so 1+1+1 becomes (+ (+ 1 1) 1) and a flat chain still builds a tree as deep as its
    // number of operators. Limiting parentheses alone would not bound that depth.
    for (int index = 0; index <= Parser::MAXIMUM_OPERATORS; ++index) chain += "+1";
    EXPECT_NE(parse_to_text(chain).find("| expression too complex@1:"), std::string::npos);
}

}  // namespace
}  // namespace basrun::compiler
