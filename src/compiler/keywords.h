#pragma once
// The reserved words of the dialect and the statements this compiler does not support yet.

#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/syntax_tree.h"

namespace basrun::compiler {

// Statement keywords that are recognised but not compiled yet: "<KEYWORD> is not supported yet".
inline constexpr std::array UNSUPPORTED_STATEMENTS = std::to_array<std::string_view>({
    "BEEP",  "CHAIN", "CIRCLE", "CLEAR", "DRAW",  "LINE",  "PAINT", "PALETTE", "PCOPY",
    "PLAY",  "PRESET", "PSET", "RUN",   "SHELL", "SLEEP", "SOUND",
});

#define BASRUN_KEYWORD_TEXT(word, parse) word,
// The keywords of BASRUN_STATEMENTS (syntax_tree.h).
inline constexpr std::string_view STATEMENT_KEYWORDS[] = {BASRUN_STATEMENTS(BASRUN_NO_NODE, BASRUN_KEYWORD_TEXT)};
#undef BASRUN_KEYWORD_TEXT

constexpr bool is_among(std::string_view word, const auto& words) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

constexpr bool is_unsupported_statement(std::string_view upper_word) {
    return is_among(upper_word, UNSUPPORTED_STATEMENTS);
}

// The statement keywords (these and the routine statements'), the unsupported ones and the
// other words of the language.
bool is_reserved_word(std::string_view upper_word);
// Names starting with FN belong to DEF FN functions.
bool is_def_fn_name(std::string_view upper_name);

}  // namespace basrun::compiler
