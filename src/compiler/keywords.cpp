#include "compiler/keywords.h"

#include <algorithm>
#include <array>

namespace basrun::compiler {

namespace {

// Words the lexer turns into Keyword tokens. Built-in function names stay identifiers: the
// checker resolves them through the built-in table, so their call syntax is the array syntax.
constexpr std::array RESERVED_WORDS = std::to_array<std::string_view>({
    "AND", "AS", "BASE", "CALL", "CASE", "COMMON", "CONST", "DECLARE", "DEF", "DEFDBL",
    "DEFINT", "DEFLNG", "DEFSNG", "DEFSTR", "DIM", "DO", "DOUBLE", "ELSE", "ELSEIF", "END",
    "EQV", "ERASE", "ERROR", "EXIT", "FOR", "FUNCTION", "GOSUB", "GOTO", "IF", "IMP", "INTEGER",
    "IS", "LET", "LONG", "LOOP", "LSET", "MOD", "NEXT", "NOT", "ON", "OPTION", "OR", "POKE",
    "PRINT", "REDIM", "REM", "RESUME", "RETURN", "RSET", "SEG", "SELECT", "SHARED", "SINGLE",
    "STATIC", "STEP", "STOP", "STRING", "SUB", "SWAP", "SYSTEM", "THEN", "TO", "TROFF", "TRON",
    "TYPE", "UNTIL", "USING", "WEND", "WHILE", "WRITE", "XOR",
});

constexpr std::array UNSUPPORTED_STATEMENTS = std::to_array<std::string_view>({
    "BEEP", "BLOAD", "BSAVE", "CHAIN", "CHDIR", "CIRCLE", "CLEAR", "CLOSE", "CLS", "COLOR",
    "DATA", "DRAW", "ENVIRON", "FIELD", "FILES", "GET", "INPUT", "IOCTL", "KEY", "KILL",
    "LINE", "LOCATE", "LOCK", "LPRINT", "MKDIR", "NAME", "OPEN", "OUT", "PAINT", "PALETTE",
    "PCOPY", "PLAY", "PRESET", "PSET", "PUT", "RANDOMIZE", "READ", "RESET", "RESTORE", "RMDIR",
    "RUN", "SCREEN", "SEEK", "SHELL", "SLEEP", "SOUND", "UNLOCK", "VIEW", "WAIT", "WIDTH",
    "WINDOW",
});

} // namespace

bool is_reserved_word(std::string_view upper_word)
{
    // Unsupported statements are reserved too, so they never become implicit SUB calls.
    return std::find(RESERVED_WORDS.begin(), RESERVED_WORDS.end(), upper_word) != RESERVED_WORDS.end() ||
           is_unsupported_statement(upper_word);
}

bool is_unsupported_statement(std::string_view upper_word)
{
    return std::find(UNSUPPORTED_STATEMENTS.begin(), UNSUPPORTED_STATEMENTS.end(), upper_word) !=
           UNSUPPORTED_STATEMENTS.end();
}

bool is_def_fn_name(std::string_view upper_name)
{
    return upper_name.size() > 2 && upper_name.substr(0, 2) == "FN";
}

} // namespace basrun::compiler
