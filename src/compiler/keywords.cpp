#include "compiler/keywords.h"

#include <algorithm>

#include "compiler/routine_statements.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

namespace {

// The words that start no statement. Built-in function names stay identifiers: the checker
// resolves them through the built-in table, so their call syntax is the array syntax.
constexpr std::array OTHER_WORDS = std::to_array<std::string_view>({
    "AND", "AS", "BASE", "CASE", "DOUBLE", "ELSE", "ELSEIF", "EQV", "IMP", "INTEGER", "IS",
    "LONG", "LOOP", "MOD", "NEXT", "NOT", "OR", "REM", "SEG", "SINGLE", "STEP", "STRING", "THEN", "TO",
    "UNTIL", "USING", "WEND", "XOR",
});

#define BASRUN_KEYWORD_TEXT(word, parse) word,
constexpr std::string_view STATEMENT_KEYWORDS[] = {BASRUN_STATEMENTS(BASRUN_NO_NODE, BASRUN_KEYWORD_TEXT)};
#undef BASRUN_KEYWORD_TEXT

constexpr bool is_among(std::string_view word, const auto& words)
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

static_assert(std::none_of(std::begin(STATEMENT_KEYWORDS), std::end(STATEMENT_KEYWORDS),
                           [](std::string_view word) {
                               return is_among(word, UNSUPPORTED_STATEMENTS) || is_among(word, OTHER_WORDS);
                           }),
              "a statement keyword is listed as unsupported or as another word too");

} // namespace

bool is_reserved_word(std::string_view upper_word)
{
    // Unsupported statements are reserved too, so they never become implicit SUB calls.
    return is_among(upper_word, OTHER_WORDS) || is_among(upper_word, STATEMENT_KEYWORDS) ||
           find_routine_statement(upper_word).has_value() || is_unsupported_statement(upper_word);
}

bool is_unsupported_statement(std::string_view upper_word) { return is_among(upper_word, UNSUPPORTED_STATEMENTS); }

bool is_def_fn_name(std::string_view upper_name)
{
    return upper_name.size() > 2 && upper_name.substr(0, 2) == "FN";
}

} // namespace basrun::compiler
