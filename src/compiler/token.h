#pragma once
// Tokens produced by the lexer.

#include <cstdint>
#include <string>

#include "compiler/diagnostics.h"
#include "compiler/types.h"

namespace basrun::compiler {

enum class TokenKind {
    EndOfFile,
    EndOfLine,
    Identifier,   // text upper-cased without its suffix; suffix holds % & ! # $ or '\0'
    Keyword,      // text upper-cased
    Number,       // text as written, its suffix included
    String,       // text holds the characters between the quotes
    Symbol,       // text holds the canonical operator or punctuation: "<=" for "=<" as well
    Metacommand,  // text is DYNAMIC, STATIC or INCLUDE; argument holds the included file name
};

enum class NumberForm { Decimal, Hexadecimal, Octal };

struct Token {
    TokenKind kind = TokenKind::EndOfFile;
    Position position;
    std::string text;
    char suffix = '\0';
    // Numbers: the type the literal has, and its value in both forms.
    TypeKind number_type = TypeKind::None;
    std::int64_t integer_value = 0;
    double real_value = 0.0;
    // Digits only, no point, exponent or suffix: usable as a line number.
    bool plain_digits = false;
    std::string argument;

    bool is_keyword(const char* word) const { return kind == TokenKind::Keyword && text == word; }
    bool is_symbol(const char* symbol) const { return kind == TokenKind::Symbol && text == symbol; }
};

}  // namespace basrun::compiler
