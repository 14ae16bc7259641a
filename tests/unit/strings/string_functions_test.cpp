/*
 * Runs the BASIC string functions and statements on small operands, mostly from tables of cases,
 * and compares the text, number or error that comes back. Arguments are usually temporaries, which
 * a function has to give back itself, so many tests also count the temporary records still in use.
 * Fixed-length operands are an address with a length; a length of 0 says that the address is that
 * of a variable-length string's descriptor. Where a call raises an error its arguments may still
 * be held, and the test frees them from level 0 before it goes on.
 */
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "runtime/runtime_module.h"
#include "strings/string_functions.h"
#include "strings_fixture.h"

namespace basrun::testing {
namespace {

using abi::error::ILLEGAL_FUNCTION_CALL;

// The members are public because the case lambdas reach them through a reference to this class
// from inside a test class derived from it, where protected access would not compile.
class StringFunctions : public StringsFixture {
public:
    strings::StringFunctions& f() { return module().string_functions; }
    // A temporary holding the text (the functions' usual argument).
    uint16_t t(const std::string& text) {
        // Empty text takes no temporary record: the shared empty descriptor stands for it, so it
        // adds nothing to in_use().
        return text.empty() ? uint16_t(core::state::empty_descriptor) : temporary(text);
    }
    uint16_t in_use() { return strings().temporaries().records_in_use(); }
    // Runs the function; its result's text, with every temporary given back
    // afterwards.
    std::string result_of(uint16_t descriptor) {
        // The text is copied out before the descriptor is freed. The count can be 0 afterwards
        // only if the function gave back its arguments, so a caller must hold no other temporary.
        const std::string out = text(descriptor);
        strings().temporaries().free_if_temporary(descriptor);
        EXPECT_EQ(in_use(), 0) << "an argument or result temporary was left behind";
        return out;
    }
    platform::FarAddress at(uint16_t offset) { return {ds(), offset}; }
};

TEST_F(StringFunctions, Substrings) {
    struct Case {
        const char* name;
        std::function<uint16_t(StringFunctions&)> call;
        std::string expected;
    };
    // Each call sits in a lambda so that its temporaries are made only when its case runs; made
    // with the table, they would all be in use at the first count. In STRING$(3,321) the cast
    // leaves 321 - 256 = 65, "A". VARPTR$ gives the type byte 3 and then the address 0x4142 low
    // byte first, 0x42 "B" and 0x41 "A"; its literal is split because "\x03BA" would be read as
    // one escape. Case changes touch letters A to Z only: "[" comes right after "Z" and stays.
    const Case cases[] = {
        {"MID$(ABC,4,1)", [](StringFunctions& s) { return s.f().mid(s.t("ABC"), 4, 1); }, ""},
        {"MID$(ABC,2,0)", [](StringFunctions& s) { return s.f().mid(s.t("ABC"), 2, 0); }, ""},
        {"MID$(ABCDE,2,3)", [](StringFunctions& s) { return s.f().mid(s.t("ABCDE"), 2, 3); }, "BCD"},
        {"MID$(ABCDE,4,9)", [](StringFunctions& s) { return s.f().mid(s.t("ABCDE"), 4, 9); }, "DE"},
        {"RIGHT$(ABC,5)", [](StringFunctions& s) { return s.f().right(s.t("ABC"), 5); }, "ABC"},
        {"RIGHT$(ABC,2)", [](StringFunctions& s) { return s.f().right(s.t("ABC"), 2); }, "BC"},
        {"LEFT$(ABC,0)", [](StringFunctions& s) { return s.f().left(s.t("ABC"), 0); }, ""},
        {"LEFT$(ABC,2)", [](StringFunctions& s) { return s.f().left(s.t("ABC"), 2); }, "AB"},
        {"LTRIM$", [](StringFunctions& s) { return s.f().trim(s.t("  A B "), true); }, "A B "},
        {"RTRIM$", [](StringFunctions& s) { return s.f().trim(s.t("  A B "), false); }, "  A B"},
        {"RTRIM$ of blanks", [](StringFunctions& s) { return s.f().trim(s.t("    "), false); }, ""},
        {"LTRIM$ of tabs", [](StringFunctions& s) { return s.f().trim(s.t("\t\t"), true); }, "\t\t"},
        {"UCASE$", [](StringFunctions& s) { return s.f().change_case(s.t("abZ\xE4"), true); }, "ABZ\xE4"},
        {"LCASE$", [](StringFunctions& s) { return s.f().change_case(s.t("AbZ["), false); }, "abz["},
        {"STRING$(3,321)", [](StringFunctions& s) { return s.f().fill(3, uint8_t(321)); }, "AAA"},
        {"STRING$(2,XY)", [](StringFunctions& s) { return s.f().string_of(2, s.t("XY")); }, "XX"},
        {"SPACE$(2)", [](StringFunctions& s) { return s.f().fill(2, ' '); }, "  "},
        {"CHR$(65)", [](StringFunctions& s) { return s.f().chr(65); }, "A"},
        {"A+BC", [](StringFunctions& s) { return s.f().concatenate(s.t("A"), s.t("BC")); }, "ABC"},
        {"VARPTR$", [](StringFunctions& s) { return s.f().varptr_string(0x4142, 3); },
         "\x03"
         "BA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(result_of(c.call(*this)), c.expected);
    }
}

TEST_F(StringFunctions, ArgumentErrors) {
    struct Case {
        const char* name;
        std::function<void(StringFunctions&)> call;
    };
    // String positions count from 1, so a start of 0 is an error in MID$ and INSTR, while a
    // negative length is one in MID$, LEFT$ and STRING$. CHR$ takes 0 to 255.
    const Case cases[] = {
        {"MID$(ABC,0,1)", [](StringFunctions& s) { s.f().mid(s.t("ABC"), 0, 1); }},
        {"MID$(ABC,1,-1)", [](StringFunctions& s) { s.f().mid(s.t("ABC"), 1, -1); }},
        {"CHR$(256)", [](StringFunctions& s) { s.f().chr(256); }},
        {"CHR$(-1)", [](StringFunctions& s) { s.f().chr(-1); }},
        {"ASC of empty", [](StringFunctions& s) { s.f().asc(s.t("")); }},
        {"STRING$(-1, empty)", [](StringFunctions& s) { s.f().string_of(-1, s.t("")); }},
        {"LEFT$(ABC,-1)", [](StringFunctions& s) { s.f().left(s.t("ABC"), -1); }},
        {"INSTR start 0", [](StringFunctions& s) { s.f().instr(0, s.t("A"), s.t("A")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { c.call(*this); }), ILLEGAL_FUNCTION_CALL);
        strings().temporaries().free_temporaries_from_level(0);
    }
    std::string long_text(20000, 'x');
    // Both operands are made outside error_of, so an error in making them cannot pass for the one
    // expected from the sum of 40000 characters.
    const uint16_t a = t(long_text), b = t(long_text);
    EXPECT_EQ(error_of([&] { f().concatenate(a, b); }), ILLEGAL_FUNCTION_CALL) << "more than 32767 characters";
}

// The longest concatenation is 32767 characters. The right operand is a second descriptor of
// the left one's characters, so that both operands and the result fit in string space.
TEST_F(StringFunctions, ConcatenationEndsAt32767Characters) {
    set(var(0), std::string(16384, 'x'));
    // 16384 + 16383 = 32767 just fits; one character more is refused.
    for (const uint16_t right : {16383, 16384}) {
        SCOPED_TRACE(right);
        // var(1) gets no block of its own: the header before these characters still names var(0).
        descriptor(var(1)).set(right, descriptor(var(0)).address());
        std::optional<uint16_t> result;
        const auto error = error_of([&] { result = f().concatenate(var(0), var(1)); });
        if (right + 16384 <= 32767) {
            // The result is set only when no error was raised, so the test must stop here before
            // reading it.
            ASSERT_EQ(error, std::nullopt);
            EXPECT_EQ(result_of(*result), std::string(32767, 'x'));
        } else {
            EXPECT_EQ(error, ILLEGAL_FUNCTION_CALL);
            EXPECT_EQ(in_use(), 0);
        }
    }
    // The borrowed descriptor is emptied before the consistency check, since no block in string
    // space names var(1) as its owner.
    descriptor(var(1)).set(0, 0);
    expect_consistent();
}

// SADD of an empty string is 0 wherever its descriptor points.
TEST_F(StringFunctions, SaddOfAnEmptyStringIsZero) {
    EXPECT_EQ(f().sadd(core::state::empty_descriptor), 0);
    descriptor(var(0)).set(0, 0x1234);
    EXPECT_EQ(f().sadd(var(0)), 0);
    set(var(1), "AB");
    EXPECT_EQ(f().sadd(var(1)), descriptor(var(1)).address());
    EXPECT_NE(f().sadd(var(1)), 0);
}

TEST_F(StringFunctions, Instr) {
    struct Case {
        int16_t start;
        std::string s, p;
        uint16_t expected;
    };
    // The position returned counts from the beginning of the string, not from the start given:
    // "AB" sought from 2 in "ABAB" is at 3. An empty pattern is found at the start itself unless
    // that lies past the end. "ABA" from 3 fails because only two characters are left, and "AAB"
    // needs a second try after a partial match.
    const Case cases[] = {
        {1, "", "", 0},       {3, "ABC", "", 3},   {4, "ABC", "", 0},     {2, "ABAB", "AB", 3},
        {1, "ABAB", "BA", 2}, {1, "AAB", "AB", 2}, {3, "ABAB", "ABA", 0}, {1, "abc", "B", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f().instr(c.start, t(c.s), t(c.p)), c.expected) << c.start << " " << c.s << " " << c.p;
        EXPECT_EQ(in_use(), 0);
    }
}

TEST_F(StringFunctions, ComparisonIsByUnsignedBytesThenLength) {
    struct Case {
        std::string a, b;
        int order;
    };
    // 0x80 must sort above "A" (65); read as a signed byte it would be -128 and sort below.
    const Case cases[] = {{"A", "AB", -1}, {"AB", "B", -1}, {"", "A", -1}, {"B", "B", 0}, {"\x80", "A", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(f().compare(t(c.a), t(c.b)), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(in_use(), 0);
    }
}

// MID$ compared where it lies orders as the MID$ temporary would, and takes the same errors.
TEST_F(StringFunctions, ComparisonOfMidIsThatOfTheSubstring) {
    struct Case {
        std::string s;
        int16_t start, n;
        std::string b;
        int order;
    };
    // A length of 0x7FFF from position 4 is cut to the two characters left, and start + length
    // must not wrap in 16 bits on the way. A start just past the end gives an empty string, not an
    // error. Short strings are not padded with blanks: "C" is less than "C ".
    const Case cases[] = {
        {"ABCDE", 2, 1, "B", 0},
        {"ABCDE", 2, 3, "BCD", 0},
        {"ABCDE", 2, 3, "BC", 1},
        {"ABCDE", 4, 0x7FFF, "DE", 0},
        {"ABCDE", 5, 1, "E", 0},
        {"ABCDE", 6, 1, "", 0},
        {"ABCDE", 6, 1, "A", -1},
        {"ABCDE", 1, 0, "", 0},
        {"", 1, 1, "", 0},
        {"ABCDE", 1, 2, "AC", -1},
        {"\x80"
         "BC",
         1, 1, "A", 1},
        {"ABC", 3, 5, "C ", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " " + std::to_string(c.start) + " " + std::to_string(c.n) + " " + c.b);
        EXPECT_EQ(f().compare_mid(t(c.s), c.start, c.n, t(c.b)), c.order);
        // compare_mid takes the arguments of mid and compare together, so both forms run on fresh
        // temporaries and must give the same order.
        EXPECT_EQ(f().compare(f().mid(t(c.s), c.start, c.n), t(c.b)), c.order) << "the function agrees";
        EXPECT_EQ(in_use(), 0);
    }
    for (const auto& wrong : {std::pair<int16_t, int16_t>{0, 1}, {1, -1}}) {
        EXPECT_EQ(error_of([&] { f().compare_mid(t("ABC"), wrong.first, wrong.second, t("A")); }),
                  ILLEGAL_FUNCTION_CALL);
        strings().temporaries().free_temporaries_from_level(0);
    }
}

// ASC of MID$ read where it lies is ASC of the MID$ temporary: the character, or error 5 for an
// empty or wrong MID$.
TEST_F(StringFunctions, AscOfMidIsThatOfTheSubstring) {
    struct Case {
        std::string s;
        int16_t start, n;
        int code;  // -1: illegal function call
    };
    // A start past the end or a length of 0 gives an empty MID$, which has no first character, so
    // it raises the same error as a wrong start or length. 0xFF must come back as 255, not -1.
    const Case cases[] = {
        {"ABC", 1, 1, 'A'}, {"ABC", 3, 0x7FFF, 'C'}, {"ABC", 2, 5, 'B'}, {"A\xFF", 2, 1, 0xFF}, {"ABC", 4, 1, -1},
        {"ABC", 2, 0, -1},  {"ABC", 0, 1, -1},       {"ABC", 1, -1, -1}, {"", 1, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " " + std::to_string(c.start) + " " + std::to_string(c.n));
        // Where the call raises, the comparison inside is never reached, so the -1 of an error
        // case is not compared with a code.
        const auto fused = error_of([&] { EXPECT_EQ(f().asc_mid(t(c.s), c.start, c.n), c.code); });
        const auto apart = error_of([&] { EXPECT_EQ(f().asc(f().mid(t(c.s), c.start, c.n)), c.code); });
        EXPECT_EQ(fused, c.code < 0 ? std::optional<uint16_t>(ILLEGAL_FUNCTION_CALL) : std::nullopt);
        EXPECT_EQ(apart, fused) << "the functions agree";
        strings().temporaries().free_temporaries_from_level(0);
    }
}

TEST_F(StringFunctions, MidStatementAndJustifiedAssignment) {
    use_area(0x200);
    constexpr uint16_t FIELD = MAIN_VARIABLES + 0x80;
    // Each use writes its text over the same field, so a statement starts from known characters
    // whatever the last one left there.
    auto fixed = [&](const std::string& text) {
        memory().write_bytes(ds(), FIELD, std::vector<uint8_t>(text.begin(), text.end()));
        return strings::StringOperand{at(FIELD), uint16_t(text.size())};
    };
    auto fixed_text = [&](uint16_t length) {
        const auto bytes = memory().read_vector(ds(), FIELD, length);
        return std::string(bytes.begin(), bytes.end());
    };
    // mid_statement takes the length before the start, the reverse of mid. From position 3 of a
    // three-character target one place is left, so the 9 is cut to 1 and only "W" goes in.
    f().mid_statement(fixed("abc"), t("WXYZV"), 9, 3);
    EXPECT_EQ(fixed_text(3), "abW") << "only the last character";
    // A start of 4 lies past the target's three characters, which is an error here, though the
    // MID$ function gives an empty string for it.
    EXPECT_EQ(error_of([&] { f().mid_statement(fixed("abc"), t("X"), 1, 4); }), ILLEGAL_FUNCTION_CALL);
    strings().temporaries().free_temporaries_from_level(0);
    f().set_justified(t("AB"), fixed("12345"), true);
    EXPECT_EQ(fixed_text(5), "   AB");
    // A source longer than the field loses its right end: the first five of the seven characters
    // are kept.
    f().set_justified(t("ABCDEFG"), fixed("12345"), false);
    EXPECT_EQ(fixed_text(5), "ABCDE");
    f().set_justified(t("AB"), fixed("12345"), false);
    EXPECT_EQ(fixed_text(5), "AB   ");
    EXPECT_EQ(in_use(), 0);
}

// The source's characters all count as read before the first is written, and before any blank
// goes in, wherever the source overlaps the target.
TEST_F(StringFunctions, ASourceOverlappingItsTargetIsTakenWhole) {
    use_area(0x200);
    constexpr uint16_t FIELD = MAIN_VARIABLES + 0x80;
    enum class Statement { Mid, Lset, Rset, FixedAssign };
    struct Case {
        const char* name;
        Statement statement;
        uint16_t source_offset, source_length;
        int16_t start;  // MID$ only
        std::string expected;
    };
    // The overlaps run both ways. Copied byte by byte from the left, the first case would repeat
    // its "A" and give "AAAAA"; copied from the right, the second would give "EDEDE". In the RSET
    // of LEFT$(f, 3), blanks written first would wipe out "A" and "B" before they were read.
    const Case cases[] = {
        {"MID$(f, 2) = f", Statement::Mid, 0, 5, 2, "AABCD"},
        {"MID$(f, 1) = MID$(f, 3)", Statement::Mid, 2, 3, 1, "CDEDE"},
        {"LSET f = MID$(f, 3)", Statement::Lset, 2, 3, 0, "CDE  "},
        {"RSET f = LEFT$(f, 3)", Statement::Rset, 0, 3, 0, "  ABC"},
        {"RSET f = MID$(f, 2, 3)", Statement::Rset, 1, 3, 0, "  BCD"},
        {"f = MID$(f, 4)", Statement::FixedAssign, 3, 2, 0, "DE   "},
    };
    const strings::StringOperand field{at(FIELD), 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is refilled for each case because the case before it wrote there.
        memory().write_bytes(ds(), FIELD, std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E'});
        // A variable-length string whose characters lie inside the field.
        descriptor(var(2)).set(c.source_length, uint16_t(FIELD + c.source_offset));
        switch (c.statement) {
            case Statement::Mid: f().mid_statement(field, var(2), 5, c.start); break;
            case Statement::Lset: f().set_justified(var(2), field, false); break;
            case Statement::Rset: f().set_justified(var(2), field, true); break;
            case Statement::FixedAssign: f().fixed_assign({at(var(2)), 0}, field); break;
        }
        const auto bytes = memory().read_vector(ds(), FIELD, 5);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    }
    descriptor(var(2)).set(0, 0);
    EXPECT_EQ(in_use(), 0);
}

TEST_F(StringFunctions, FixedLengthStrings) {
    use_area(0x200);
    constexpr uint16_t A = MAIN_VARIABLES + 0x80, B = MAIN_VARIABLES + 0x90;
    memory().write_bytes(ds(), A, std::vector<uint8_t>{'H', 'I', ' ', ' '});
    memory().write_bytes(ds(), B, std::vector<uint8_t>{'L', 'O', 'N', 'G', 'E', 'R'});
    const strings::StringOperand a{at(A), 4}, b{at(B), 6};
    EXPECT_EQ(result_of(f().fixed_value(a)), "HI  ") << "trailing blanks included";
    // Each side takes the other's characters at its own length: "LONGER" is cut to 4, and "HI" is
    // padded with blanks to 6.
    f().swap(a, b);
    EXPECT_EQ(result_of(f().fixed_value(a)), "LONG");
    EXPECT_EQ(result_of(f().fixed_value(b)), "HI    ");
    // A fixed-length and a variable-length string.
    set(var(0), "xyz");
    // The variable-length side takes all 4 characters of the field, while "xyz" gets one blank to
    // fill it.
    f().swap(a, {at(var(0)), 0});
    EXPECT_EQ(text(var(0)), "LONG");
    EXPECT_EQ(result_of(f().fixed_value(a)), "xyz ");
    // Assignment both ways.
    f().fixed_assign({at(var(0)), 0}, b);
    EXPECT_EQ(result_of(f().fixed_value(b)), "LONG  ");
    // The source comes first. A variable-length target receives the field's full length, so the
    // trailing blank of "xyz " stays.
    f().fixed_assign(a, {at(var(1)), 0});
    EXPECT_EQ(text(var(1)), "xyz ");
    expect_consistent();
}

}  // namespace
}  // namespace basrun::testing
