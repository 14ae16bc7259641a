#include "compiler/keywords.h"

#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

// The words that start no statement. Built-in function names stay identifiers: the checker
// resolves them through the built-in table, so their call syntax is the array syntax.
constexpr std::array OTHER_WORDS = std::to_array<std::string_view>({
    "AND",  "AS",     "BASE", "CASE", "DOUBLE", "ELSE",  "ELSEIF", "EQV", "IMP", "INTEGER",
    "IS",   "LONG",   "LOOP", "MOD",  "NEXT",   "NOT",   "OR",     "REM", "SEG", "SINGLE",
    "STEP", "STRING", "THEN", "TO",   "UNTIL",  "USING", "WEND",   "XOR",
});

constexpr bool is_listed_once(std::string_view keyword) {
    return std::count(std::begin(STATEMENT_KEYWORDS), std::end(STATEMENT_KEYWORDS), keyword) == 1 &&
           !is_unsupported_statement(keyword) && !is_among(keyword, OTHER_WORDS);
}
static_assert(std::all_of(std::begin(STATEMENT_KEYWORDS), std::end(STATEMENT_KEYWORDS), is_listed_once),
              "a statement keyword is listed twice, as unsupported or as another word");

}  // namespace

bool is_reserved_word(std::string_view upper_word) {
    // Unsupported statements are reserved too, so they never become implicit SUB calls.
    return is_among(upper_word, OTHER_WORDS) || is_among(upper_word, STATEMENT_KEYWORDS) ||
           find_routine_statement(upper_word).has_value() || is_unsupported_statement(upper_word);
}

bool is_def_fn_name(std::string_view upper_name) { return upper_name.size() > 2 && upper_name.substr(0, 2) == "FN"; }

}  // namespace basrun::compiler
