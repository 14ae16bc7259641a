#pragma once
// The reserved words of the dialect and the statements this compiler does not support yet.

#include <string_view>

namespace basrun::compiler {

bool is_reserved_word(std::string_view upper_word);
// Statement keywords that are recognised but not compiled yet.
bool is_unsupported_statement(std::string_view upper_word);
// Names starting with FN belong to DEF FN functions.
bool is_def_fn_name(std::string_view upper_name);

} // namespace basrun::compiler
