/*
 * Compiles small BASIC programs and compares the generated machine code, as disassembled text,
 * with what is expected. Nothing here runs the compiled code. Two views of the code are used:
 * listing gives the exact instructions up to the first stub, while routines gives only the names
 * of the runtime routines reached through stubs, which calls then searches. Tests about choosing
 * between routines use the second view, so they survive changes in instruction layout; the golden
 * listings use the first and fail on a shift of a single byte.
 */
#include <gtest/gtest.h>

#include "abi/module_formats.h"
#include "compiler/codegen.h"
#include "platform/cpu/disassembler.h"

using namespace basrun;

namespace {

// The module-level code as the disassembler shows it, from the entry point to the first
// patch-trap stub, addresses and bytes left out; with `named`, the listing knows the code's
// segment and names the routines that far calls reach.
std::string listing(const compiler::CompileResult& result, bool named = false) {
    // A program that does not compile yields its messages as the listing, so the failed comparison
    // shows why instead of dereferencing an empty result.
    if (!result.compiled) {
        std::string text;
        for (const auto& message : result.messages) text += message + "\n";
        return text;
    }
    // The first code segment is the only one shown. It starts with the module header, so the bytes
    // before ENTRY are cut off and the disassembler is told to count from ENTRY; without that base
    // the jump targets and the offsets at the left would not agree with the real ones.
    const auto& code = result.compiled->image.code.front();
    const auto entry = basrun::abi::module_header::ENTRY;
    std::vector<uint8_t> body(code.begin() + entry, code.end());
    std::string text;
    const auto lines =
        named ? platform::disassemble(body, platform::FarAddress{0, entry}) : platform::disassemble(body, entry);
    for (const auto& line : lines) {
        // The instruction text starts at column 34, after the address and the bytes. A line
        // shorter than that would make substr throw, so this depends on the disassembler's column
        // layout.
        const auto mnemonic = line.substr(34);
        // The stubs follow the code, so the first int 3Fh ends the part worth comparing.
        if (mnemonic.starts_with("int 3Fh")) break;
        // The first four characters are the offset, kept so that jump and call targets in the
        // expected text can be matched with the lines they reach.
        text += line.substr(0, 4) + " " + mnemonic + "\n";
    }
    return text;
}

// The source name affects only messages here; the goldens hold no trace of it.
std::string listing(const std::string& source) { return listing(compiler::compile_program(source, "GOLDEN.BAS", {})); }
// The routines the code calls, in the order of their patch-trap stubs, each between blanks.
std::string routines(const std::string& source) {
    // Unlike listing, this goes through all code segments from offset 0 and keeps nothing but the
    // stub lines.
    auto result = compiler::compile_program(source, "GOLDEN.BAS", {});
    if (!result.compiled) return "not compiled";
    // The leading blank gives the first name a blank on both sides, like the ones after it.
    std::string names = " ";
    for (const auto& code : result.compiled->image.code)
        for (const auto& line : platform::disassemble(code, 0)) {
            // The marker "int 3Fh ; " is 10 characters long, so the name begins at note + 10 and
            // ends before the next blank. The number in parentheses that follows the name is
            // dropped.
            const auto note = line.find("int 3Fh ; ");
            if (note != std::string::npos) names += line.substr(note + 10, line.find(' ', note + 10) - note - 10) + " ";
        }
    return names;
}

// The blanks make this a whole-name match: STRING_APPEND is not found inside
// STRING_APPEND_CHARACTER, nor MID inside ASC_MID.
bool calls(const std::string& routines, const std::string& name) {
    return routines.find(" " + name + " ") != std::string::npos;
}

// s$ = s$ + e appends, s$ = s$ + CHR$(n) appends the character; any other shape (a longer sum
// too), or an element whose value calls a FUNCTION, assigns the sum.
TEST(CodegenListing, AppendsWhereTheTargetIsTheFirstOperand) {
    // A sum groups from the left, so s$ + x$ + CHR$(33) is (s$ + x$) + CHR$(33), whose first
    // operand is a sum and not the target. With parentheses around the last two terms the first
    // operand is s$ again, and the append routine is expected.
    struct Case {
        const char* source;
        const char* append;  // the append routine called, or nullptr for none
    };
    // The cases store these very pointers, which lets the loop below compare pointers instead of
    // text. A case must use the constants and not spell out the name again.
    const char* const STRING = "STRING_APPEND";
    const char* const CHARACTER = "STRING_APPEND_CHARACTER";
    const Case cases[] = {
        {"s$ = s$ + x$\n", STRING},
        {"s$ = s$ + CHR$(33)\n", CHARACTER},
        {"s$ = s$ + x$ + CHR$(33)\n", nullptr},
        {"s$ = s$ + (x$ + CHR$(33))\n", STRING},
        {"DIM a$(5)\ni = 1: a$(i + 1) = a$(i + 1) + \"x\"\n", STRING},
        {"DIM a$(5)\ni = 1: a$(i) = a$(i) + CHR$(i)\n", CHARACTER},
        {"s$ = x$ + s$\n", nullptr},
        {"s$ = s$\n", nullptr},
        {"DIM a$(5)\na$(1) = a$(2) + \"x\"\n", nullptr},
        {"DIM a$(5)\ni = 1: a$(i) = a$(i + 1) + \"x\"\n", nullptr},
        {"DIM f AS STRING * 4\nf = f + \"x\"\n", nullptr},
        {"DEF FNx$ = \"x\"\ns$ = s$ + FNx$\n", STRING},
        {"DEF FNx% = 65\ns$ = s$ + CHR$(FNx%)\n", CHARACTER},
        {"DEF FNx$ = \"x\"\nDIM a$(5)\na$(1) = a$(1) + FNx$\n", nullptr},
        {"DEF FNx$ = \"x\"\ns$ = s$ + FNx$ + \"y\"\n", nullptr},
    };
    for (const auto& c : cases) {
        const std::string called = routines(c.source);
        // Both routines are checked for each source: the expected one must be called and the other
        // must not. A nullptr equals neither pointer, so such a case demands that both are absent.
        for (const char* append : {STRING, CHARACTER}) EXPECT_EQ(calls(called, append), c.append == append) << called;
    }
}

// MID$ compared with a literal or a variable, or given to ASC, needs no temporary; compared with
// anything that could fail or run code, it is the MID$ function's temporary compared.
TEST(CodegenListing, ComparesMidWhereItLies) {
    // The order of the operands matters as well: MID$ on the left of a literal is compared in
    // place, while the same literal on the left of MID$ is not.
    struct Case {
        const char* source;
        bool in_place;
    };
    const Case cases[] = {
        {"IF MID$(s$, i, 1) = \"Q\" THEN PRINT\n", true},
        {"x = MID$(s$, 2) < t$\n", true},
        {"DO WHILE MID$(s$ + t$, i, 2) <> t$: LOOP\n", true},
        {"IF MID$(s$, i, 1) = CHR$(81) THEN PRINT\n", false},
        {"IF \"Q\" = MID$(s$, i, 1) THEN PRINT\n", false},
        {"DIM a$(2)\nIF MID$(s$, i, 1) = a$(1) THEN PRINT\n", false},
        {"DIM f AS STRING * 2\nIF MID$(s$, i, 1) = f THEN PRINT\n", false},
        {"x = ASC(MID$(s$, i, 1))\n", true},
        {"x = ASC(MID$(s$, i))\n", true},
    };
    for (const auto& c : cases) {
        const std::string called = routines(c.source);
        // The two expectations are opposites. An in-place case must call one of the two special
        // routines and must not call MID, and a case with a temporary must do the reverse, so a
        // program calling both kinds fails either way.
        EXPECT_EQ(calls(called, "STRING_COMPARE_MID") || calls(called, "ASC_MID"), c.in_place) << c.source << called;
        EXPECT_EQ(calls(called, "MID"), !c.in_place) << c.source << called;
    }
}

// LEN of a variable-length string variable or element is its descriptor's length word, read in
// place; of a sum, which is a temporary to release, or of a parameter, it is the routine.
TEST(CodegenListing, LenOfAVariableNeedsNoRoutine) {
    // The cases cover a module-level variable, an array element and a local of a SUB for the
    // direct read, then a sum and a parameter for the routine.
    struct Case {
        const char* source;
        bool routine;
    };
    const Case cases[] = {
        {"PRINT LEN(s$)\n", false},
        {"DIM a$(2)\nPRINT LEN(a$(1))\n", false},
        {"SUB p\nDIM t$\nPRINT LEN(t$)\nEND SUB\n", false},
        {"PRINT LEN(s$ + t$)\n", true},
        {"SUB p (t$)\nPRINT LEN(t$)\nEND SUB\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(calls(routines(c.source), "LEN"), c.routine) << c.source;
}

// Golden listings, one construct each. An offset depends on the size of everything before it: in
// the first case the last callf at 003B takes 5 bytes, so the stubs begin at 0040, which is the
// target of that call. In these listings the stubs lie 3 bytes apart. Inserting one instruction
// therefore moves all later offsets, jump targets and stub addresses, and the expected text must
// be updated as a whole.
TEST(CodegenListing, Constructs) {
    // The name states the rule that the golden protects and is printed on failure; the expected
    // text must match completely, including the newline after the last instruction.
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    // The WAIT case is the hardest to follow. After the range checks the masks are packed as 4 *
    // 256 + 1 = 0401h above the port on the stack. Each round copies both words with dupl, reads
    // the port and applies xor to the whole word: the low byte becomes value xor 1 and the high
    // byte stays 4. Shifting a copy right by 8 and applying and leaves 4 and (value xor 1), and
    // zero jumps back to 005Fh. The two drops remove the port and the masks. In the power case the
    // temporaries at 0DD0h and 0DDAh are 10 bytes apart, the size of an 80-bit value.
    const Case cases[] = {
        {"INTEGER addition is checked", "a% = a% + 1\n",
         "0030 ld16.abs [0DC8h]\n"
         "0033 push 0001h\n"
         "0036 add\n"
         "0037 into\n"
         "0038 st16.abs [0DC8h]\n"
         "003B callf 0000:0040\n"},
        {"mixed types convert through the FPU and CINT", "x! = 1.5: i% = x! * 2\n",
         "0030 fldi 1.5\n"
         "0039 fsts.abs [0DC8h]\n"
         "003C flds.abs [0DC8h]\n"
         "003F fldi 2\n"
         "0048 fmul\n"
         "0049 callf 0000:005B\n"
         "004E pushr ax\n"
         "0050 st16.abs [0DCCh]\n"
         "0053 callf 0000:0058\n"},
        {"GOSUB, RETURN and a one-line IF", "10 GOSUB 30\n20 END\n30 IF 1 THEN RETURN\n",
         "0030 callf 0000:0053\n"
         "0035 calln 003Dh\n"
         "0038 callf 0000:004D\n"
         "003D push 0001h\n"
         "0040 jfalse 0048h\n"
         "0043 callf 0000:0056\n"
         "0048 callf 0000:0050\n"},
        {"^ of two INTEGERs is SINGLE: both go onto the FP stack for the power routine", "i% = 3: x! = 2 ^ i%\n",
         "0030 push 0003h\n"
         "0033 st16.abs [0DC8h]\n"
         "0036 fldi 2\n"
         "003F ld16.abs [0DC8h]\n"
         "0042 fildw.stk\n"
         "0043 callf 0000:0053\n"
         "0048 fsts.abs [0DCAh]\n"
         "004B callf 0000:0050\n"},
        {"a fixed-length string is assigned through 0: the source's far address and length (0 for a "
         "descriptor), then the target's",
         "DIM f AS STRING * 3\nf = \"ab\"\n",
         "0030 pushr ds\n"
         "0032 push 0DE1h\n"
         "0035 push 0000h\n"
         "0038 pushr ds\n"
         "003A push 0DC8h\n"
         "003D push 0003h\n"
         "0040 callf 0000:004A\n"
         "0045 callf 0000:004D\n"},
        {"a SUB takes its argument as a far address, segment above offset, and stores through it",
         "a% = 1: CALL s(a%)\nSUB s (b%)\nb% = 2\nEND SUB\n",
         "0030 push 0001h\n"
         "0033 st16.abs [0DC8h]\n"
         "0036 pushr ds\n"
         "0038 push 0DC8h\n"
         "003B callf 0000:0045\n"
         "0040 callf 0000:0062\n"
         "0045 push 0000h\n"
         "0048 callf 0000:005F\n"
         "004D ld16.loc 8\n"
         "0050 ld16.loc 6\n"
         "0053 push 0002h\n"
         "0056 st16.far\n"
         "0057 push 0004h\n"
         "005A callf 0000:0065\n"},
        {"a value waiting below the power's operands is stored (80 bits) before and loaded below the result after",
         "y! = x! + x! ^ x!\n",
         "0030 flds.abs [0DCCh]\n"
         "0033 fstt.abs [0DD0h]\n"
         "0036 flds.abs [0DCCh]\n"
         "0039 flds.abs [0DCCh]\n"
         "003C callf 0000:0056\n"
         "0041 fstt.abs [0DDAh]\n"
         "0044 fldt.abs [0DD0h]\n"
         "0047 fldt.abs [0DDAh]\n"
         "004A fadd\n"
         "004B fsts.abs [0DC8h]\n"
         "004E callf 0000:0053\n"},
        {"with no value waiting, nothing is stored", "y! = x! ^ x! + x!\n",
         "0030 flds.abs [0DCCh]\n"
         "0033 flds.abs [0DCCh]\n"
         "0036 callf 0000:004A\n"
         "003B flds.abs [0DCCh]\n"
         "003E fadd\n"
         "003F fsts.abs [0DC8h]\n"
         "0042 callf 0000:0047\n"},
        {"INP and OUT are in8 and out8; OUT's value outside 0-255 calls ERROR with 5", "OUT &H378, INP(&H379)\n",
         "0030 push 0378h\n"
         "0033 push 0379h\n"
         "0036 in8\n"
         "0037 dup\n"
         "0038 push 00FFh\n"
         "003B cmp\n"
         "003C jbe 0047h\n"
         "003F push 0005h\n"
         "0042 callf 0000:004D\n"
         "0047 out8\n"
         "0048 callf 0000:0050\n"},
        {"WAIT reads the port in a loop: the masks in one word, xor-mask low, and-mask high", "WAIT 888, 4, 1\n",
         "0030 push 0378h\n"
         "0033 push 0004h\n"
         "0036 push 0001h\n"
         "0039 dup\n"
         "003A push 00FFh\n"
         "003D cmp\n"
         "003E jbe 0049h\n"
         "0041 push 0005h\n"
         "0044 callf 0000:0073\n"
         "0049 swap\n"
         "004A dup\n"
         "004B push 00FFh\n"
         "004E cmp\n"
         "004F jbe 005Ah\n"
         "0052 push 0005h\n"
         "0055 callf 0000:0073\n"
         "005A push 0008h\n"
         "005D shl\n"
         "005E or\n"
         "005F dupl\n"
         "0060 swap\n"
         "0061 in8\n"
         "0062 xor\n"
         "0063 dup\n"
         "0064 push 0008h\n"
         "0067 shr\n"
         "0068 and\n"
         "0069 jfalse 005Fh\n"
         "006C drop\n"
         "006D drop\n"
         "006E callf 0000:0076\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared at once, so gtest prints a line-by-line difference for a
        // changed instruction.
        EXPECT_EQ(listing(c.source), c.expected);
    }
}

// The listing with the routines named, and the module header's flag word.
std::string routine_listing(const std::string& source, uint16_t& flags) {
    // The program is compiled once and both the flag word and the listing come from that result.
    // When it does not compile, flags is left as the caller set it and the messages are returned
    // as the listing.
    const auto result = compiler::compile_program(source, "GOLDEN.BAS", {});
    if (result.compiled) {
        const auto& code = result.compiled->image.code.front();
        // The flag word is stored low byte first: bytes 20h 00h give 0x0020.
        flags = uint16_t(code[basrun::abi::module_header::FLAGS] | code[basrun::abi::module_header::FLAGS + 1] << 8);
    }
    return listing(result, true);
}

// ON n GOSUB and RETURN to a line make the module count its GOSUBs in their frames alone: every
// GOSUB and RETURN of it then goes through the counted routines, and its flag word has bit 5.
// Without them GOSUB and RETURN stay 236 and 240, whatever ON n GOTO the module has.
TEST(CodegenListing, GosubsOfAModuleWithOnGosubAreCounted) {
    // In the counted listing a GOSUB pushes its own return offset: 003Bh is the instruction right
    // after the jmp at 0038. The plain one calls the GOSUB routine and then makes a near call. In
    // both, the jump list lies in the code directly after the call, a count byte and one word per
    // target: 0043 holds the count 2, the words are at 0044 and 0046, and code goes on at 0048.
    struct Case {
        const char* name;
        const char* source;
        uint16_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {"counted", "10 GOSUB 30\n20 ON 2 GOSUB 30, 40: END\n30 RETURN\n40 RETURN 20\n", 0x0020,
         "0030 push 003Bh\n"
         "0033 callf 0000:0065 ; GOSUB_COUNT (245)\n"
         "0038 jmp 004Dh\n"
         "003B push 0002h\n"
         "003E callf 0000:0068 ; ON_GOSUB (249)\n"
         "0043 db 02h ; JumpList of 2 targets\n"
         "0044 dw 004Dh\n"
         "0046 dw 0052h\n"
         "0048 callf 0000:005F ; END (233)\n"
         "004D callf 0000:006E ; RETURN_COUNTED (255)\n"
         "0052 callf 0000:006B ; RETURN_TO_LINE (251)\n"
         "0057 jmp 003Bh\n"
         "005A callf 0000:0062 ; END_OF_MAIN_MODULE (234)\n"},
        {"plain", "10 GOSUB 30\n20 ON 2 GOTO 30, 40: END\n30 RETURN\n40 END\n", 0,
         "0030 callf 0000:005F ; GOSUB (236)\n"
         "0035 calln 004Ah\n"
         "0038 push 0002h\n"
         "003B callf 0000:0065 ; ON_GOTO (250)\n"
         "0040 db 02h ; JumpList of 2 targets\n"
         "0041 dw 004Ah\n"
         "0043 dw 004Fh\n"
         "0045 callf 0000:0059 ; END (233)\n"
         "004A callf 0000:0062 ; RETURN (240)\n"
         "004F callf 0000:0059 ; END (233)\n"
         "0054 callf 0000:005C ; END_OF_MAIN_MODULE (234)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start value differs from both expected flag words, so a program that fails to
        // compile cannot pass the flag check by leaving the variable alone.
        uint16_t flags = 0xFFFF;
        EXPECT_EQ(routine_listing(c.source, flags), c.expected);
        EXPECT_EQ(flags, c.flags);
    }
}

}  // namespace
