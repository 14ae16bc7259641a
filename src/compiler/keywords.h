#pragma once
// The reserved words of the dialect and the statements this compiler does not support yet.

#include <array>
#include <string_view>

namespace basrun::compiler {

// Statement keywords that are recognised but not compiled yet: "<KEYWORD> is not supported yet".
inline constexpr std::array UNSUPPORTED_STATEMENTS = std::to_array<std::string_view>({
    "BEEP", "BLOAD", "BSAVE", "CHAIN", "CHDIR", "CIRCLE", "CLEAR", "CLOSE", "CLS", "COLOR",
    "DATA", "DRAW", "ENVIRON", "FIELD", "FILES", "GET", "INPUT", "IOCTL", "KEY", "KILL",
    "LINE", "LOCATE", "LOCK", "LPRINT", "MKDIR", "NAME", "OPEN", "OUT", "PAINT", "PALETTE",
    "PCOPY", "PLAY", "PRESET", "PSET", "PUT", "RANDOMIZE", "READ", "RESET", "RESTORE", "RMDIR",
    "RUN", "SCREEN", "SEEK", "SHELL", "SLEEP", "SOUND", "UNLOCK", "VIEW", "WAIT", "WIDTH",
    "WINDOW",
});

// The statement keywords (syntax_tree.h and routine_statements.cpp), the unsupported ones and
// the other words of the language.
bool is_reserved_word(std::string_view upper_word);
bool is_unsupported_statement(std::string_view upper_word);
// Names starting with FN belong to DEF FN functions.
bool is_def_fn_name(std::string_view upper_name);

} // namespace basrun::compiler
