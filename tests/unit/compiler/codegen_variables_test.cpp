// Variables of every kind in the generated code: fixed-length strings, records, arrays of
// procedures and array parameters, SWAP, LSET and RSET, the MID$ statement and the address
// functions.

#include <gtest/gtest.h>

#include "codegen_program_run.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

// Each test hands a whole BASIC program to run_ok, then reads the program's variables back by name
// and compares them with values worked out by hand. Lookups use the upper-case name without its
// type suffix, and the accessor supplies the type, so integer and long_value can read two
// different variables of one name. The programs reuse their variables, so many intermediate
// results are copied to a variable of their own before the next step overwrites them. Statement
// order therefore matters: a line added in the middle of a program can change several expectations
// below it.
TEST(CodegenVariables, Swap) {
    auto run = run_ok(
        "TYPE pt\n  x AS INTEGER\n  y AS SINGLE\nEND TYPE\n"
        "a% = 1: b% = 2: SWAP a%, b%\n"
        "c& = 70000: d& = -5: SWAP c&, d&\n"
        "e! = 1.5: f! = 2.5: SWAP e!, f!\n"
        "g# = 1D+100: h# = -3: SWAP g#, h#\n"
        "s$ = \"left\": t$ = \"right side\": SWAP s$, t$\n"
        "s$ = s$ + \"!\": t$ = t$ + \"?\"\n"
        "DIM x%(3), z$(2): x%(1) = 10: x%(3) = 30: SWAP x%(1), x%(3): p% = x%(1): q% = x%(3)\n"
        "SWAP a%, x%(3): w% = x%(3)\n"
        "z$(1) = \"one\": SWAP z$(1), t$: z$(1) = z$(1) + \"#\": y$ = z$(1)\n"
        "DIM r1 AS pt, r2 AS pt: r1.x = 1: r1.y = 0.25: r2.x = 2: r2.y = 0.5: SWAP r1, r2\n"
        "rx% = r1.x: ry! = r1.y: sx% = r2.x: sy! = r2.y\n"
        "SWAP r1.x, b%\n"
        "m% = 5: n% = 6: exchange m%, n%\n"
        "SUB exchange (u%, v%)\n"
        "  SWAP u%, v%\n"
        "END SUB\n");
    // Without a compiled program there are no variables to read, so the test ends before the first
    // lookup.
    if (!run->compile.compiled) return;
    // a% is swapped twice: it goes from 1 to 2 with b%, then takes the 10 that an earlier SWAP had
    // moved into x%(3), leaving its 2 there for w%.
    EXPECT_EQ(run->integer("A"), 10);
    EXPECT_EQ(run->integer("B"), 2) << "r1.x held 2 after the record SWAP";
    EXPECT_EQ(run->long_value("C"), -5);
    EXPECT_EQ(run->long_value("D"), 70000);
    EXPECT_EQ(run->single("E"), 2.5f);
    EXPECT_EQ(run->single("F"), 1.5f);
    EXPECT_EQ(run->double_value("G"), -3.0);
    EXPECT_EQ(run->double_value("H"), 1e100);
    // The two strings differ in length and both are appended to after the SWAP, so a back-pointer
    // still naming the old descriptor could show up here as wrong text.
    EXPECT_EQ(run->string_value("S"), "right side!") << "the strings' back-pointers follow their descriptors";
    EXPECT_EQ(run->string_value("T"), "one");
    EXPECT_EQ(run->integer("P"), 30);
    EXPECT_EQ(run->integer("Q"), 10);
    EXPECT_EQ(run->integer("W"), 2);
    // t$ holds "left?" after the first SWAP and the append, z$(1) takes it in exchange for "one",
    // and the "#" is then added to the array element.
    EXPECT_EQ(run->string_value("Y"), "left?#");
    // rx% and its companions are copied before SWAP r1.x, b% runs, so they show the record SWAP
    // alone.
    EXPECT_EQ(run->integer("RX"), 2);
    EXPECT_EQ(run->single("RY"), 0.5f);
    EXPECT_EQ(run->integer("SX"), 1);
    EXPECT_EQ(run->single("SY"), 0.25f);
    // exchange swaps its parameters, so the callers' variables change only because plain variables
    // are passed by reference.
    EXPECT_EQ(run->integer("M"), 6);
    EXPECT_EQ(run->integer("N"), 5);
}

// Follows fixed-length strings through assignment, comparison, LEN, record fields, arrays and
// SELECT CASE. f is assigned several times, so its contents are copied to a$, b$, d$ and h$ along
// the way.
TEST(CodegenVariables, FixedLengthStrings) {
    using namespace std::string_literals;
    auto run = run_ok(
        "TYPE rec\n  label AS STRING * 4\n  n AS INTEGER\nEND TYPE\n"
        "DIM f AS STRING * 5, g AS STRING * 3, k AS STRING * 2, r AS rec\n"
        "f = \"ab\": a$ = f + \"|\"\n"
        "f = \"abcdefgh\": b$ = f\n"
        "g = f: c$ = g: fill$ = STRING$(2, g)\n"
        "f = g: d$ = f\n"
        "e% = LEN(f) * 10 + LEN(r)\n"
        "same% = f = \"abc  \": short% = f = \"abc\": less% = g < f\n"
        "z$ = \"xyz\": f = z$: h$ = f: initial$ = k\n"
        "r.n = 7: r.label = \"hello\": i$ = r.label: rn% = r.n\n"
        "DIM arr(3) AS STRING * 3, list(2) AS rec\n"
        "arr(2) = \"pq\": j$ = arr(2) + arr(1)\n"
        "list(1).label = \"wxyz\": list(1).n = 9: l$ = list(1).label: ln% = list(1).n\n"
        "SELECT CASE g\nCASE \"abc\": picked% = 1\nCASE ELSE: picked% = 2\nEND SELECT\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->string_value("A"), "ab   |") << "a short value is padded with blanks";
    EXPECT_EQ(run->string_value("B"), "abcde") << "a long value is cut";
    EXPECT_EQ(run->string_value("C"), "abc");
    EXPECT_EQ(run->string_value("FILL"), "aa") << "a fixed-length string fills STRING$ with its first character";
    EXPECT_EQ(run->string_value("D"), "abc  ");
    // LEN gives the declared size, not the length of the text: f counts 5 and the record 4 + 2 =
    // 6, so 5 * 10 + 6 = 56.
    EXPECT_EQ(run->integer("E"), 56);
    EXPECT_EQ(run->integer("SAME"), -1);
    EXPECT_EQ(run->integer("SHORT"), 0) << "the value keeps its trailing blanks";
    // g holds "abc" and f holds "abc  ", so with equal leading characters the shorter string
    // compares as less.
    EXPECT_EQ(run->integer("LESS"), -1);
    EXPECT_EQ(run->string_value("H"), "xyz  ");
    // The s suffix builds a std::string that keeps embedded zero bytes; a plain literal would end
    // at the first one and compare as empty.
    EXPECT_EQ(run->string_value("INITIAL"), "\0\0"s) << "a fixed-length string starts as zero bytes";
    EXPECT_EQ(run->string_value("I"), "hell");
    EXPECT_EQ(run->integer("RN"), 7) << "the field's neighbour is untouched";
    // arr(2) is "pq" padded to three characters, and arr(1) was not assigned, so it adds its three
    // initial zero bytes.
    EXPECT_EQ(run->string_value("J"), "pq \0\0\0"s);
    EXPECT_EQ(run->string_value("L"), "wxyz");
    EXPECT_EQ(run->integer("LN"), 9);
    EXPECT_EQ(run->integer("PICKED"), 1);
    // Reads the five bytes of the variable itself rather than a copy made by the program; the last
    // assignment to f was z$, "xyz".
    EXPECT_EQ(run->bytes("F", '$', 5), "xyz  ");
}

// Covers the cases where the two sides differ in length or kind: SWAP between unequal strings, and
// fixed-length arguments passed to variable-length and to fixed-length parameters.
TEST(CodegenVariables, FixedLengthStringsWithSwapAndProcedures) {
    auto run = run_ok(
        "DIM f AS STRING * 5, g AS STRING * 3, arr(2) AS STRING * 4\n"
        "f = \"12345\": g = \"ab\": SWAP f, g: a$ = f: b$ = g\n"
        "v$ = \"variable\": SWAP g, v$: c$ = g: d$ = v$\n"
        "f = \"ab\": up f: e$ = f\n"
        "arr(1) = \"cd\": up arr(1): h$ = arr(1)\n"
        "k$ = \"xy\": same k$, g: i$ = g: j$ = k$\n"
        "SUB up (s$)\n"
        "  s$ = UCASE$(s$) + \"!\"\n"
        "END SUB\n"
        "SUB same (s$, t AS STRING * 3)\n"
        "  DIM local AS STRING * 4\n"
        "  local = s$ + t: t = local: s$ = local\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->string_value("A"), "ab   ") << "each takes the other's value, padded";
    EXPECT_EQ(run->string_value("B"), "123") << "each takes the other's value, cut";
    EXPECT_EQ(run->string_value("C"), "var");
    EXPECT_EQ(run->string_value("D"), "123") << "a variable-length string takes all the fixed bytes";
    // Inside up the parameter becomes "AB   !", six characters, and the copy back into the
    // five-character f drops the "!".
    EXPECT_EQ(run->string_value("E"), "AB   ") << "copied in with its blanks and back, cut to its length";
    EXPECT_EQ(run->string_value("H"), "CD  ");
    EXPECT_EQ(run->string_value("I"), "xyv") << "a STRING * 3 parameter is the argument itself";
    // g is "var" by now, so s$ + t is "xyvar"; local cuts it to "xyva", t takes "xyv", and s$
    // receives the four characters of local.
    EXPECT_EQ(run->string_value("J"), "xyva");
}

// Checks that assigning a record copies its contents, for plain variables, array elements and a
// record nested in another, and that a SUB can change a record passed to it.
TEST(CodegenVariables, RecordAssignmentAndArraysOfRecords) {
    auto run = run_ok(
        "TYPE pt\n  x AS INTEGER\n  y AS DOUBLE\n  tag AS STRING * 2\nEND TYPE\n"
        "TYPE box\n  id AS LONG\n  corner AS pt\nEND TYPE\n"
        "DIM a AS pt, b AS pt, c AS pt, bx AS box, list(5) AS pt, boxes(1 TO 2) AS box\n"
        "a.x = 3: a.y = 2.5: a.tag = \"ok\"\n"
        "b = a: b.x = 4: ax% = a.x: bbx% = b.x: bt$ = b.tag\n"
        "list(2) = a: list(2).y = list(2).y * 2: c = list(2): cy# = c.y: ay# = a.y\n"
        "list(3) = list(2): l3% = list(3).x\n"
        "bx.corner = c: bx.id = 70000: boxes(2) = bx: boxes(2).corner.x = boxes(2).corner.x + 1\n"
        "b2% = boxes(2).corner.x: b2& = boxes(2).id: bxc% = bx.corner.x\n"
        "list(4).x = 1: bump list(4): bump a: l4% = list(4).x: ax2% = a.x\n"
        "n% = LEN(bx)\n"
        "SUB bump (p AS pt)\n"
        "  DIM copy AS pt\n"
        "  copy = p: copy.x = copy.x + 100: p = copy\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->integer("AX"), 3) << "assignment copies the record";
    EXPECT_EQ(run->integer("BBX"), 4);
    EXPECT_EQ(run->string_value("BT"), "ok");
    EXPECT_EQ(run->double_value("CY"), 5.0);
    // list(2).y was doubled after list(2) = a, so a.y still being 2.5 shows that the element has
    // its own storage.
    EXPECT_EQ(run->double_value("AY"), 2.5);
    EXPECT_EQ(run->integer("L3"), 3);
    EXPECT_EQ(run->integer("B2"), 4);
    // b2% and b2& are separate variables that share a name; the first has the corner's x after
    // adding 1, the second the box's id.
    EXPECT_EQ(run->long_value("B2"), 70000);
    EXPECT_EQ(run->integer("BXC"), 3);
    EXPECT_EQ(run->integer("L4"), 101) << "an element passed by reference is copied back";
    EXPECT_EQ(run->integer("AX2"), 103);
    // The size is the plain sum of the fields, id 4, x 2, y 8 and tag 2, with no padding between
    // them.
    EXPECT_EQ(run->integer("N"), 4 + 2 + 8 + 2);
}

// Passes whole arrays to procedures that read, fill and redimension them. The bounds that total&
// sees are stored in the shared lb% and ub%, because the main program can't observe them
// otherwise.
TEST(CodegenVariables, ArrayParameters) {
    auto run = run_ok(
        "DECLARE FUNCTION total& (a%())\n"
        "TYPE pt\n  x AS INTEGER\n  y AS SINGLE\nEND TYPE\n"
        "DIM v%(1 TO 5), pts(2) AS pt\nDIM SHARED lb%, ub%\n"
        "FOR i% = 1 TO 5: v%(i%) = i% * i%: NEXT\n"
        "t& = total&(v%()): lo% = lb%: hi% = ub%\n"
        "fill v%(): f% = v%(3)\n"
        "REDIM dyn%(2): resize dyn%(): ud% = UBOUND(dyn%): ld% = LBOUND(dyn%): d20% = dyn%(20)\n"
        "REDIM names$(1): grow names$(): n$ = names$(3)\n"
        "sety pts(): py! = pts(1).y\n"
        "j% = 2: inc v%(j%): inc v%(j%): e2% = v%(2)\n"
        "SUB inc (n%)\n"
        "  n% = n% + 1\n"
        "END SUB\n"
        "FUNCTION total& (a%())\n"
        "  lb% = LBOUND(a%): ub% = UBOUND(a%, 1)\n"
        "  FOR k% = LBOUND(a%) TO UBOUND(a%): sum& = sum& + a%(k%): NEXT\n"
        "  total& = sum&\n"
        "END FUNCTION\n"
        "SUB fill (a%())\n"
        "  FOR k% = LBOUND(a%) TO UBOUND(a%): a%(k%) = 7: NEXT\n"
        "END SUB\n"
        "SUB resize (a%())\n"
        "  REDIM a%(10 TO 20): a%(20) = 5\n"
        "END SUB\n"
        "SUB grow (s$())\n"
        "  REDIM s$(1 TO 3): s$(3) = \"third\"\n"
        "END SUB\n"
        "SUB sety (p() AS pt)\n"
        "  p(1).y = 9.5\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    // The sum of the squares 1 + 4 + 9 + 16 + 25, taken before fill overwrites the elements with
    // 7.
    EXPECT_EQ(run->long_value("T"), 55);
    EXPECT_EQ(run->integer("LO"), 1);
    EXPECT_EQ(run->integer("HI"), 5);
    EXPECT_EQ(run->integer("F"), 7) << "the elements are the caller's";
    EXPECT_EQ(run->integer("UD"), 20) << "REDIM of a parameter redimensions the caller's array";
    EXPECT_EQ(run->integer("LD"), 10);
    EXPECT_EQ(run->integer("D20"), 5);
    // grow changes both the bounds and the element, so names$(3) exists for the caller only if the
    // new string array reaches it.
    EXPECT_EQ(run->string_value("N"), "third");
    EXPECT_EQ(run->single("PY"), 9.5f);
    // fill left 7 in v%(2) and inc runs twice; the second call must start from the 8 copied back
    // by the first to reach 9.
    EXPECT_EQ(run->integer("E2"), 9) << "an element passed by reference is copied back";
}

// Contrasts arrays made anew for each call with arrays that last between calls. The main program
// saves the first call's result, as in c1% = c2%, before calling again, while keep does this
// itself through k1% and k2%.
TEST(CodegenVariables, ArraysOfProcedures) {
    auto run = run_ok(
        "DECLARE FUNCTION depth% (n%)\n"
        "DIM SHARED c1%, c2%, k1%, k2%, w1%, w2%, wu%, s1%, s2%, e%, m&\n"
        "r% = depth%(3)\n"
        "CALL counter: c1% = c2%: CALL counter\n"
        "CALL keep: CALL keep\n"
        "CALL implicit: w1% = w2%: CALL implicit\n"
        "CALL staticimplicit: s1% = s2%: CALL staticimplicit\n"
        "FOR i% = 1 TO 300: big: NEXT\n"
        "erased\n"
        "FUNCTION depth% (n%)\n"
        "  DIM mine%(n% + 1)\n"
        "  mine%(n%) = n%\n"
        "  IF n% > 0 THEN depth% = depth%(n% - 1) + mine%(n%) * 10 ^ n% ELSE depth% = 0\n"
        "END FUNCTION\n"
        "SUB counter STATIC\n"
        "  DIM hits%(3)\n"
        "  hits%(1) = hits%(1) + 1: c2% = hits%(1)\n"
        "END SUB\n"
        "SUB keep\n"
        "  STATIC kept%()\n"
        "  DIM kept%(2)\n"
        "  kept%(0) = kept%(0) + 1: k1% = k2%: k2% = kept%(0)\n"
        "END SUB\n"
        "SUB implicit\n"
        "  w%(4) = w%(4) + 1: w2% = w%(4): wu% = UBOUND(w%)\n"
        "END SUB\n"
        "SUB staticimplicit STATIC\n"
        "  q%(4) = q%(4) + 1: s2% = q%(4)\n"
        "END SUB\n"
        "SUB big\n"
        "  DIM lots&(5000)\n"
        "  lots&(5000) = 1: m& = m& + lots&(5000)\n"
        "END SUB\n"
        "SUB erased\n"
        "  DIM x%(5): x%(1) = 3: ERASE x%: REDIM x%(5): e% = x%(1) + 1\n"
        "END SUB\n");
    if (!run->compile.compiled) return;
    // The recursive call runs before mine%(n%) is read, so a shared array would be disturbed by
    // the inner calls. With separate ones the terms are 3 * 1000 + 2 * 100 + 1 * 10 = 3210.
    EXPECT_EQ(run->integer("R"), 3210) << "each call has its own local array";
    EXPECT_EQ(run->integer("C1"), 1);
    EXPECT_EQ(run->integer("C2"), 2) << "a STATIC procedure's array keeps its elements";
    EXPECT_EQ(run->integer("K1"), 1);
    EXPECT_EQ(run->integer("K2"), 2) << "an array named in STATIC keeps its elements";
    EXPECT_EQ(run->integer("W1"), 1);
    EXPECT_EQ(run->integer("W2"), 1) << "an array used without DIM is made anew for each call";
    // w% has no DIM, so its upper bound is the implicit 10.
    EXPECT_EQ(run->integer("WU"), 10);
    EXPECT_EQ(run->integer("S1"), 1);
    EXPECT_EQ(run->integer("S2"), 2);
    // Each call to big makes 5001 LONG elements, about 20 KB, so 300 calls would need some 6 MB if
    // nothing were released.
    EXPECT_EQ(run->long_value("M"), 300) << "a local array's memory is given back when the call ends";
    // After ERASE and REDIM the element is zero again, giving 0 + 1; if the old 3 had survived, e%
    // would be 4.
    EXPECT_EQ(run->integer("E"), 1);
}

// Checks statements that overwrite characters in place, where the target's length decides how much
// is padded or cut, and LSET between two different record types.
TEST(CodegenVariables, LsetRsetAndTheMidStatement) {
    auto run = run_ok(
        "TYPE two\n  a AS STRING * 2\n  n AS INTEGER\nEND TYPE\n"
        "TYPE one\n  s AS STRING * 6\nEND TYPE\n"
        "DIM f AS STRING * 5, t AS two, o AS one\n"
        "a$ = \"abc\": LSET a$ = \"xy\": r1$ = a$\n"
        "b$ = \"abcde\": RSET b$ = \"xy\": r2$ = b$\n"
        "LSET f = \"toolongvalue\": r3$ = f\n"
        "RSET f = \"ab\": r4$ = f\n"
        "c$ = \"hello world\": MID$(c$, 7) = \"WORLD!!!\": r5$ = c$\n"
        "MID$(c$, 1, 2) = \"JJJ\": r6$ = c$\n"
        "MID$(f, 2, 1) = \"Z\": r7$ = f\n"
        "s$(1) = \"12345\": MID$(s$(1), 3) = \"x\": r8$ = s$(1)\n"
        "t.a = \"pq\": t.n = &H4241: LSET o = t: r9$ = o.s\n");
    if (!run->compile.compiled) return;
    EXPECT_EQ(run->string_value("R1"), "xy ") << "LSET keeps the target's length";
    EXPECT_EQ(run->string_value("R2"), "   xy");
    EXPECT_EQ(run->string_value("R3"), "toolo");
    EXPECT_EQ(run->string_value("R4"), "   ab");
    // Five characters remain from position 7 of the 11-character string, so "WORLD!!!" loses its
    // three exclamation marks.
    EXPECT_EQ(run->string_value("R5"), "hello WORLD") << "the MID$ statement never changes the length";
    // The explicit length of 2 limits the replacement to "JJ", although the source has three
    // characters.
    EXPECT_EQ(run->string_value("R6"), "JJllo WORLD");
    EXPECT_EQ(run->string_value("R7"), " Z ab");
    EXPECT_EQ(run->string_value("R8"), "12x45");
    // &H4241 is stored low byte first, as "A" then "B", after the "pq" of t.a; the four bytes of t
    // leave two blanks in the six-character o.s.
    EXPECT_EQ(run->string_value("R9"), "pqAB  ") << "LSET of a record copies its bytes, then blanks";
}

// Compares the addresses a program computes with those known from outside it, and reads memory
// through them with PEEK. DEF SEG selects the segment for PEEK, and the bare DEF SEG afterwards
// restores the default one for the SADD reads.
TEST(CodegenVariables, VarptrVarsegSaddAndVarptrString) {
    auto run = run_ok(
        "DIM f AS STRING * 5, x%(3)\n"
        "n% = 1234: q& = 5: s$ = \"hey\": f = \"   ab\": x%(2) = 300\n"
        "vn% = VARPTR(n%): sn% = VARSEG(n%)\n"
        "DEF SEG = VARSEG(n%): lo% = PEEK(VARPTR(n%)): DEF SEG\n"
        "gap% = VARPTR(x%(2)) - VARPTR(x%(0))\n"
        "DEF SEG = VARSEG(x%(2)): el% = PEEK(VARPTR(x%(2))) + 256 * PEEK(VARPTR(x%(2)) + 1): DEF SEG\n"
        "ch% = PEEK(SADD(s$)): fa% = PEEK(SADD(f) + 3): same% = SADD(f) = VARPTR(f)\n"
        "p$ = VARPTR$(n%): code% = ASC(p$): at% = CVIADDR%(p$)\n"
        "codeq% = ASC(VARPTR$(q&)): codes% = ASC(VARPTR$(s$)): ats% = CVIADDR%(VARPTR$(s$)): vs% = VARPTR(s$)\n"
        "FUNCTION CVIADDR% (v$)\n"
        "  CVIADDR% = ASC(MID$(v$, 2, 1)) + 256 * ASC(MID$(v$, 3, 1))\n"
        "END FUNCTION\n");
    if (!run->compile.compiled) return;
    // INTEGER is signed, so an offset above 32767 reads back as negative; the cast to uint16_t
    // makes the two sides comparable.
    EXPECT_EQ(uint16_t(run->integer("VN")), run->offset_of("N", '%'));
    EXPECT_EQ(uint16_t(run->integer("SN")), run->data_segment());
    EXPECT_EQ(run->integer("LO"), 1234 & 0xFF);
    // Two INTEGER elements of 2 bytes lie between x%(0) and x%(2).
    EXPECT_EQ(run->integer("GAP"), 4);
    // The value is put together from two bytes, 44 + 256 * 1 = 300, so both the address and the
    // byte order must be right.
    EXPECT_EQ(run->integer("EL"), 300) << "an element's VARSEG:VARPTR is its far address";
    EXPECT_EQ(run->integer("CH"), 'h');
    // f is "   ab", so offset 3 from its first character is the "a".
    EXPECT_EQ(run->integer("FA"), 'a');
    EXPECT_EQ(run->integer("SAME"), -1) << "a fixed-length string's characters are the variable";
    // The first character of VARPTR$ is a type code, here 2 for INTEGER, with 20 for LONG and 3
    // for STRING below; CVIADDR% decodes the next two as the offset, low byte first.
    EXPECT_EQ(run->integer("CODE"), 2);
    EXPECT_EQ(uint16_t(run->integer("AT")), run->offset_of("N", '%'));
    EXPECT_EQ(run->integer("CODEQ"), 20);
    EXPECT_EQ(run->integer("CODES"), 3);
    EXPECT_EQ(run->integer("ATS"), run->integer("VS")) << "a string's VARPTR$ names its descriptor";
}

}  // namespace
