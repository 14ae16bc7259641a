/*
 * Checks the lexer by flattening its tokens into one line of text and comparing that with tables
 * of expected lines. The LexerTable suites share one test body, which also requires that no error
 * was reported; the LexerErrors table requires exactly one diagnostic, with its message and
 * column. Positions do not show in the flattened text, so a separate test reads them from the
 * tokens.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "compiler/lexer.h"

namespace basrun::compiler {
namespace {

// One word per token; the final end of line and end of file are left out.
std::string dump(std::string_view source, Diagnostics& diagnostics) {
    const auto tokens = lex(source, 0, diagnostics);
    std::string text;
    for (const auto& token : tokens) {
        std::string word;
        switch (token.kind) {
            // This continue belongs to the for loop, so the append after the switch is skipped and
            // the token adds no word.
            case TokenKind::EndOfFile: continue;
            case TokenKind::EndOfLine: word = "eol"; break;
            case TokenKind::Identifier:
                word = "id:" + token.text + (token.suffix ? std::string(1, token.suffix) : "");
                break;
            case TokenKind::Keyword: word = "kw:" + token.text; break;
            case TokenKind::Number:
                // The value comes from real_value even for integer types. The ":line" mark shows
                // plain_digits, which the tables expect for bare digits such as 100 but not for
                // 12%, 1.5 or &H10.
                word = fmt::format("num:{}:{}{}", type_name(Type{token.number_type}), token.real_value,
                                   token.plain_digits ? ":line" : "");
                break;
            case TokenKind::String: word = "str:" + token.text; break;
            case TokenKind::Symbol: word = "sym:" + token.text; break;
            case TokenKind::Metacommand:
                word = "meta:" + token.text + (token.argument.empty() ? "" : ":" + token.argument);
                break;
        }
        text += (text.empty() ? "" : " ") + word;
    }
    // Only one trailing end of line is cut, so those between lines stay visible. The leading space
    // keeps the tail from matching a text that is just "eol", which is why that case is handled
    // first.
    const std::string tail = " eol";
    if (text == "eol") return "";
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.resize(text.size() - tail.size());
    return text;
}

struct LexCase {
    const char* source;
    const char* tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, ProducesTokens) {
    Diagnostics diagnostics;
    EXPECT_EQ(dump(GetParam().source, diagnostics), GetParam().tokens) << GetParam().source;
    EXPECT_FALSE(diagnostics.has_errors()) << diagnostics.entries().front().message;
}

// Unsuffixed decimals take the smallest type that holds them: 32767 is INTEGER, 32768 LONG and
// 2147483648 DOUBLE. Hex digits are read as a bit pattern, so &HFFFF is -1 in 16 bits, while
// &HFFFF& is widened to LONG and stays 65535. A bare & means octal: &17 is 1 * 8 + 7 = 15. An
// exponent letter without digits is left for the next token, so 1E gives 1 and the name E.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexerTable,
    ::testing::Values(LexCase{"0", "num:INTEGER:0:line"}, LexCase{"32767", "num:INTEGER:32767:line"},
                      LexCase{"32768", "num:LONG:32768:line"}, LexCase{"2147483648", "num:DOUBLE:2147483648:line"},
                      LexCase{"12%", "num:INTEGER:12"}, LexCase{"12&", "num:LONG:12"}, LexCase{"12!", "num:SINGLE:12"},
                      LexCase{"12#", "num:DOUBLE:12"}, LexCase{"1.5", "num:SINGLE:1.5"},
                      LexCase{".25", "num:SINGLE:0.25"}, LexCase{"1.2345678", "num:DOUBLE:1.2345678"},
                      LexCase{"1E3", "num:SINGLE:1000"}, LexCase{"2.5e-2", "num:SINGLE:0.025"},
                      LexCase{"1D3", "num:DOUBLE:1000"}, LexCase{"1d+2#", "num:DOUBLE:100"},
                      LexCase{"1E", "num:INTEGER:1:line id:E"}, LexCase{"&H10", "num:INTEGER:16"},
                      LexCase{"&HFFFF", "num:INTEGER:-1"}, LexCase{"&H8000", "num:INTEGER:-32768"},
                      LexCase{"&H10000", "num:LONG:65536"}, LexCase{"&HFFFF&", "num:LONG:65535"},
                      LexCase{"&HFFFFFFFF", "num:LONG:-1"}, LexCase{"&O17", "num:INTEGER:15"},
                      LexCase{"&17", "num:INTEGER:15"}));

// Words are folded to upper case, but string contents are kept. A suffix can turn a keyword into a
// name: STRING$ is an identifier and STRING a keyword. Dots join a.b.c into one identifier, while
// the dot after x(1) is a symbol of its own. An unclosed string ends with its line.
INSTANTIATE_TEST_SUITE_P(
    Words, LexerTable,
    ::testing::Values(LexCase{"print A", "kw:PRINT id:A"},
                      LexCase{"Foo% foo& fOO! F# f$", "id:FOO% id:FOO& id:FOO! id:F# id:F$"},
                      LexCase{"a.b.c = 1", "id:A.B.C sym:= num:INTEGER:1:line"},
                      LexCase{"x(1).f", "id:X sym:( num:INTEGER:1:line sym:) sym:. id:F"},
                      LexCase{"STRING$(3, 65) AS STRING",
                              "id:STRING$ sym:( num:INTEGER:3:line sym:, num:INTEGER:65:line sym:) kw:AS kw:STRING"},
                      LexCase{"LEFT$(a$, 1)", "id:LEFT$ sym:( id:A$ sym:, num:INTEGER:1:line sym:)"},
                      LexCase{"end if", "kw:END kw:IF"}, LexCase{"remark = 1", "id:REMARK sym:= num:INTEGER:1:line"},
                      LexCase{"start: GOTO start", "id:START sym:: kw:GOTO id:START"},
                      LexCase{"100 PRINT", "num:INTEGER:100:line kw:PRINT"},
                      LexCase{"PRINT \"a:b\" ; \"\"", "kw:PRINT str:a:b sym:; str:"},
                      LexCase{"PRINT \"open", "kw:PRINT str:open"}));

// The swapped spellings ><, =< and => are normalised, so later code meets only <>, <= and >=.
INSTANTIATE_TEST_SUITE_P(Symbols, LexerTable,
                         ::testing::Values(LexCase{"a<>b a><b", "id:A sym:<> id:B id:A sym:<> id:B"},
                                           LexCase{
                                               "a<=b a=<b a>=b a=>b",
                                               "id:A sym:<= id:B id:A sym:<= id:B id:A sym:>= id:B id:A sym:>= id:B"},
                                           LexCase{"a\\b^c", "id:A sym:\\ id:B sym:^ id:C"}));

// A metacommand counts only at the start of a comment or right after another one, so "' not
// $DYNAMIC" yields nothing, and an unknown name is dropped without an error. DATA keeps its text
// raw up to the first colon outside quotes.
INSTANTIATE_TEST_SUITE_P(
    Comments, LexerTable,
    ::testing::Values(LexCase{"PRINT 1 ' note: ignored", "kw:PRINT num:INTEGER:1:line"},
                      LexCase{"REM anything \"here", ""},
                      LexCase{"x = 1: REM done\nPRINT", "id:X sym:= num:INTEGER:1:line sym:: eol kw:PRINT"},
                      LexCase{"' $DYNAMIC", "meta:DYNAMIC"}, LexCase{"REM $STATIC", "meta:STATIC"},
                      LexCase{"'$INCLUDE: 'defs.bi'", "meta:INCLUDE:defs.bi"},
                      LexCase{"' $DYNAMIC $INCLUDE: 'a.bi'", "meta:DYNAMIC meta:INCLUDE:a.bi"},
                      LexCase{"' not $DYNAMIC", ""}, LexCase{"' $UNKNOWN", ""},
                      LexCase{"DATA 1, \"a:b\", c: PRINT", "kw:DATA str:1, \"a:b\", c sym:: kw:PRINT"}));

TEST(Lexer, PositionsCountLinesAndColumnsFromOne) {
    Diagnostics diagnostics;
    const auto tokens = lex("a = 1\r\n  PRINT b", 3, diagnostics);
    // The pair \r\n must count as one line end; counted twice, it would put another end of line at
    // index 4, where PRINT is expected.
    ASSERT_GE(tokens.size(), 7u);
    EXPECT_EQ(tokens[0].position.file, 3);
    EXPECT_EQ(tokens[0].position.line, 1);
    EXPECT_EQ(tokens[0].position.column, 1);
    EXPECT_EQ(tokens[2].position.column, 5);  // 1
    EXPECT_EQ(tokens[3].kind, TokenKind::EndOfLine);
    EXPECT_EQ(tokens[4].position.line, 2);  // PRINT
    EXPECT_EQ(tokens[4].position.column, 3);
    EXPECT_EQ(tokens[5].position.column, 9);  // b
}

struct LexErrorCase {
    const char* source;
    const char* message;
    int column;
};

class LexerErrors : public ::testing::TestWithParam<LexErrorCase> {};

TEST_P(LexerErrors, ReportsAtPosition) {
    Diagnostics diagnostics;
    lex(GetParam().source, 0, diagnostics);
    // This has to be an ASSERT, since entries()[0] is read next.
    ASSERT_EQ(diagnostics.entries().size(), 1u) << GetParam().source;
    EXPECT_EQ(diagnostics.entries()[0].message, GetParam().message);
    EXPECT_EQ(diagnostics.entries()[0].position.column, GetParam().column);
}

// The column is that of the start of the offending token, not of the character where scanning
// stopped. 40000% exceeds 32767, &H10000% needs 17 bits and &H100000000 needs 33, so each
// overflows its widest permitted type. The long name has 41 characters, one over the limit.
INSTANTIATE_TEST_SUITE_P(Table, LexerErrors,
                         ::testing::Values(LexErrorCase{"x = 40000%", "Overflow", 5},
                                           LexErrorCase{"x = &H10000%", "Overflow", 5},
                                           LexErrorCase{"x = &H100000000", "Overflow", 5},
                                           LexErrorCase{"x = 1.5%", "integer literal with a fraction", 5},
                                           LexErrorCase{"x = &", "unexpected character '&'", 5},
                                           LexErrorCase{"x = &H", "missing digits after '&'", 5},
                                           LexErrorCase{"x = 1 @ 2", "unexpected character '@'", 7},
                                           LexErrorCase{"a234567890123456789012345678901234567890x = 1",
                                                        "name longer than 40 characters", 1}));

}  // namespace
}  // namespace basrun::compiler
